// A stand-in security provider library for the loader's tests: its entry
// procedure hands out the address of a table and counts its calls.
namespace {
int calls = 0;
const char table[] = "provider function table";
}  // namespace

extern "C" __attribute__((visibility("default"))) void* InitSecurityInterfaceA() {
    ++calls;
    return const_cast<char*>(table);
}

extern "C" __attribute__((visibility("default"))) int providerCalls() { return calls; }
