// Whether the engine may start threads of its own. Each backend defines it (the desktop: yes; a
// browser page built without workers: no); services then do on the main thread, in small steps,
// what they would otherwise hand to a thread. Private to the engine.
#pragma once

namespace engine {

bool platformHasThreads();

}  // namespace engine
