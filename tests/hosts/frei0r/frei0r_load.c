/* Loads one frei0r plugin as a plain C host does: dlopen, every f0r_* symbol,
 * init, plugin and parameter info, then instances at 720 x 576 and at 1 x 1,
 * each given its parameters back and four frames (opaque and not, by turns),
 * then destruct, deinit and dlclose. The alpha of every output pixel must be
 * the input's, and a twin instance handed one buffer as input and output
 * must give the same bytes.
 * Usage: frei0r_load PLUGIN.so; exit status 0 when every step holds. */

#include <dlfcn.h>
#include <frei0r.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef int (*init_f)(void);
typedef void (*deinit_f)(void);
typedef void (*plugin_info_f)(f0r_plugin_info_t*);
typedef void (*param_info_f)(f0r_param_info_t*, int);
typedef f0r_instance_t (*construct_f)(unsigned int, unsigned int);
typedef void (*destruct_f)(f0r_instance_t);
typedef void (*param_f)(f0r_instance_t, f0r_param_t, int);
typedef void (*update_f)(f0r_instance_t, double, const uint32_t*, uint32_t*);

/* Never reset: it decides the exit status, and a count above zero also keeps later steps from
   starting. */
static int failures = 0;

/* Counts a failure and goes on, so one run can report several. Where a later step would crash, the
   caller has to test for it and return. */
static void check(int ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "failed: %s\n", what);
        ++failures;
    }
}

/* Returns NULL for a missing symbol after counting it; callers look at failures before calling
   through any of the pointers. */
static void* symbol(void* library, const char* name) {
    void* s = dlsym(library, name);
    if (!s) fprintf(stderr, "missing symbol %s\n", name);
    check(s != NULL, name);
    return s;
}

static void run_instance(void* library, int params, unsigned int width, unsigned int height) {
    construct_f construct = (construct_f)symbol(library, "f0r_construct");
    destruct_f destruct = (destruct_f)symbol(library, "f0r_destruct");
    param_info_f param_info = (param_info_f)symbol(library, "f0r_get_param_info");
    param_f get = (param_f)symbol(library, "f0r_get_param_value");
    param_f set = (param_f)symbol(library, "f0r_set_param_value");
    update_f update = (update_f)symbol(library, "f0r_update");
    /* The count is global, so a failed check in main or in the first size also ends this run
       before an instance is made. */
    if (failures) return;

    f0r_instance_t instance = construct(width, height);
    /* A separate instance is needed because an effect may carry state from frame to frame. Given
       the same size, parameters, times and frames, the twin has to go through the same states. */
    f0r_instance_t twin = construct(width, height);
    check(instance != NULL && twin != NULL, "f0r_construct");
    if (!instance || !twin) return;
    for (int i = 0; i < params; ++i) {
        f0r_param_info_t info;
        /* Cleared first, so that a field the plugin leaves unset reads as zero and not as stack
           contents. */
        memset(&info, 0, sizeof info);
        param_info(&info, i);
        /* Large enough for every parameter type. */
        double value[4] = {0, 0, 0, 0};
        get(instance, value, i);
        if (info.type == F0R_PARAM_DOUBLE || info.type == F0R_PARAM_BOOL)
            check(value[0] >= 0.0 && value[0] <= 1.0, "a default inside [0, 1]");
        set(instance, value, i);
        set(twin, value, i);
    }

    const size_t pixels = (size_t)width * height;
    /* C11 asks that the size given to aligned_alloc be a multiple of the alignment. The 4 bytes of
       a 1 x 1 frame become 16; 720 x 576 needs 1658880, already a multiple. */
    const size_t bytes = (pixels * 4 + 15) / 16 * 16;
    uint32_t* in = aligned_alloc(16, bytes);
    uint32_t* out = aligned_alloc(16, bytes);
    uint32_t* both = aligned_alloc(16, bytes);
    for (int frame = 0; frame < 4; ++frame) {
        for (size_t i = 0; i < pixels; ++i) {
            /* The cast keeps the low 32 bits, which scatters values over all four bytes. Pixel 0
               of frame 1 is 40503, or 0x00009E37, with alpha 0, so the 1 x 1 frame is non-opaque
               there too. */
            in[i] = (uint32_t)(i * 2654435761u + (uint32_t)frame * 40503u);
            if (frame % 2 == 0) in[i] |= 0xFF000000u; /* opaque */
        }
        /* With the output cleared, a pixel that update skips has alpha 0 and fails the check on
           opaque frames. */
        memset(out, 0, pixels * 4);
        update(instance, frame * 0.04, in, out);
        int alphaKept = 1;
        /* The flag gathers all pixels, so a bad frame prints one message and not one for each
           pixel. */
        for (size_t i = 0; i < pixels; ++i)
            alphaKept = alphaKept && ((const uint8_t*)&out[i])[3] == ((const uint8_t*)&in[i])[3];
        check(alphaKept, "every output alpha is the input's");
        memcpy(both, in, pixels * 4);
        update(twin, frame * 0.04, both, both);
        check(memcmp(both, out, pixels * 4) == 0, "one buffer as input and output, the same bytes");
    }
    free(in);
    free(out);
    free(both);
    destruct(instance);
    destruct(twin);
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: frei0r_load PLUGIN.so\n");
        return 2;
    }
    /* RTLD_NOW resolves every function at load, so an unresolved one fails here and not in the
       middle of a frame. */
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        fprintf(stderr, "dlopen: %s\n", dlerror());
        return 1;
    }
    init_f init = (init_f)symbol(library, "f0r_init");
    deinit_f deinit = (deinit_f)symbol(library, "f0r_deinit");
    plugin_info_f plugin_info = (plugin_info_f)symbol(library, "f0r_get_plugin_info");
    /* None of the three pointers may be called if one lookup failed. */
    if (failures) return 1;

    /* In frei0r 1 means success, unlike the usual C habit of 0. */
    check(init() == 1, "f0r_init");
    f0r_plugin_info_t info;
    memset(&info, 0, sizeof info);
    plugin_info(&info);
    check(info.name != NULL && info.name[0] != 0, "a plugin name");
    check(info.plugin_type == F0R_PLUGIN_TYPE_FILTER, "a filter plugin");
    check(info.color_model == F0R_COLOR_MODEL_BGRA8888, "BGRA8888 frames");
    check(info.frei0r_version == FREI0R_MAJOR_VERSION, "the frei0r version");
    check(info.num_params > 0, "parameters");

    run_instance(library, info.num_params, 720, 576);
    run_instance(library, info.num_params, 1, 1);

    /* Printed while the plugin is still loaded, since info.name may point into its memory. */
    printf("%s: %s, %d parameters\n", argv[1], info.name, info.num_params);
    deinit();
    check(dlclose(library) == 0, "dlclose");
    return failures ? 1 : 0;
}
