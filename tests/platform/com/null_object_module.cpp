// A module whose class object entry answers success without an object.
#include <cstdint>

extern "C" int32_t DllGetClassObject(const void* /*clsid*/, const void* /*iid*/, void** ppv) {
    if (ppv) *ppv = nullptr;
    return 0;
}
