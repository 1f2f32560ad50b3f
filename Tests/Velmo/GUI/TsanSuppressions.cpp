// Mesa's software rasteriser hands work to its own threads and syncs them in code that
// ThreadSanitizer does not instrument, so its reports there are about the driver, not about us.
// Only a ThreadSanitizer run reads this.
extern "C" const char* __tsan_default_suppressions()
{
    return "race:swrast_dri.so\n";
}
