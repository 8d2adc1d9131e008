// A loadable module without the entry points of a server.
extern "C" int entrylessModuleAnswer() {
    return 7;
}
