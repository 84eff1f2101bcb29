// Sanitizer builds only: a library is never unloaded, so that a leak report from inside one (Mesa's
// drivers are loaded and unloaded with each window) still names it and tools/sanitize/lsan.supp
// can match it. Without this the report says "<unknown module>" and nothing can be suppressed.
extern "C" int dlclose(void*) { return 0; }
