// Linked into every test program of the clang AddressSanitizer build.
//
// clang 14's leak checker follows the thread-local storage of libraries loaded
// at run time through its hook on __tls_get_addr, and misreads glibc 2.34's
// layout of it: now and then it crashes at the exit of a program whose tests
// loaded the library ("Tracer caught signal 11"), after every test passed.
// Without the hook it leaves that storage alone and checks everything else.
// ASAN_OPTIONS of the environment still add to or override this.
extern "C" const char* __asan_default_options() {
    return "intercept_tls_get_addr=0";
}
