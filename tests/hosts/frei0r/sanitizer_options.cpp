// This program opens and closes plugin libraries that hold thread-local storage.
// The leak checker of this compiler's sanitizer runtime walks the dynamic
// thread-local blocks of closed libraries at exit and crashes doing so, so it
// is told not to take thread-local storage as roots. What system libraries
// keep only there (GLib, and a transport library FFmpeg loads) then looks
// leaked, and is not ours to report.
extern "C" const char* __lsan_default_options() {
    return "use_tls=0";
}
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libglib-2.0.so\n"
           "leak:libsrt-gnutls.so\n";
}
