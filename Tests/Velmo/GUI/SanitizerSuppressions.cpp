// A tsan build of this program reads the test suite's suppressions (Tests/tsan-suppressions.txt,
// which says why each one is there) also when run by hand; TSAN_OPTIONS, which ctest sets to
// the same file, wins. Only a sanitizer run reads this. (Leaks are judged by
// scripts/leak-filter, the asan build's test launcher, by their whole stacks.)
extern "C" const char* __tsan_default_options()
{
    return "suppressions=" VELMO_TSAN_SUPPRESSIONS;
}
