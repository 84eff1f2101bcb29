// Desktop entry: plays the host's part (start-up hook, then the engine's application loop).
#include <cstdio>

int main(int, char**) {
    std::fprintf(stderr, "tuftwick: the platform runner is not built yet\n");
    return 1;
}
