// A module without resources.
extern "C" __attribute__((visibility("default"))) const char* PxModuleName() noexcept { return "beta"; }
