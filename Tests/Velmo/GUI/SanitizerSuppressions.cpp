// Reports about Mesa's software rasteriser, not about us, that the sanitizers would make:
// - it hands work to its own threads and syncs them in code ThreadSanitizer does not see;
// - a context that used feedback mode (as the 3-D object tests do) keeps a draw stage that the
//   driver never frees.
// Fontconfig keeps blocks of the application fonts (skin font files) that it no longer points
// to once they are cleared.
// Only a sanitizer run reads these.
extern "C" const char* __tsan_default_suppressions()
{
    return "race:swrast_dri.so\n";
}

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:swrast_dri.so\n"
           "leak:libfontconfig.so\n";
}
