/* The sanitizers' defaults in a build made with TESSALY_SANITIZE, linked into every program and
 * library of it. A report ends the process with an error; the environment's options (ASAN_OPTIONS,
 * UBSAN_OPTIONS, TSAN_OPTIONS) are read after these and win. Qt keeps allocations until exit that
 * the leak check would report, so it is off. */
const char* __asan_default_options(void) { return "detect_leaks=0:halt_on_error=1"; }
const char* __ubsan_default_options(void) { return "halt_on_error=1:print_stacktrace=1"; }
const char* __tsan_default_options(void) { return "halt_on_error=1:second_deadlock_stack=1"; }
