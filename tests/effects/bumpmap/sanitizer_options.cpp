// The tests ask for blocks no machine can give, to see the effect refuse them; the
// sanitizers must then answer null as the plain allocator does instead of aborting.
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1";
}
extern "C" const char* __tsan_default_options() {
    return "allocator_may_return_null=1";
}
