// Reports about Mesa's software rasteriser, not about us, that ThreadSanitizer would make: it
// hands work to its own threads and syncs them in code the tool does not see. Likewise the
// script library: its reference counts change through atomic operations the tool does not
// see, so an object one thread drops and another frees reads as a race. Only a
// sanitizer run reads this. (Leaks are judged by scripts/leak-filter, the asan build's test
// launcher, by their whole stacks.)
extern "C" const char* __tsan_default_suppressions()
{
    return "race:swrast_dri.so\nrace:libangelscript.so\nrace:libangelscript-addon.so\n";
}
