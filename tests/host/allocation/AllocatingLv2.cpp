// A plug-in that does what ours must not: its run() takes memory from the heap and
// gives it back. The allocation test runs it through the same harness as the built
// LV2, to show that the harness sees such calls made by a plug-in it loaded.

#include <lv2/core/lv2.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
    struct Instance
    {
        float* ports[16] {};
        void* kept = nullptr; // kept from one run to the next, so no compiler can drop the calls
    };

    LV2_Handle instantiate (const LV2_Descriptor*, double, const char*, const LV2_Feature* const*)
    {
        return new Instance();
    }

    void connectPort (LV2_Handle handle, uint32_t port, void* data)
    {
        if (port < 16)
            static_cast<Instance*> (handle)->ports[port] = static_cast<float*> (data);
    }

    void run (LV2_Handle handle, uint32_t numSamples)
    {
        auto* self = static_cast<Instance*> (handle);
        std::vector<float> scratch (numSamples, 0.0f);
        if (self->ports[0] != nullptr && self->ports[2] != nullptr)
            std::memcpy (self->ports[2], self->ports[0], numSamples * sizeof (float));
        std::free (self->kept);
        self->kept = std::malloc (64 + scratch.size());
    }

    void cleanup (LV2_Handle handle)
    {
        auto* self = static_cast<Instance*> (handle);
        std::free (self->kept);
        delete self;
    }

    const LV2_Descriptor descriptor { "urn:zelvo-test:allocating", instantiate, connectPort, nullptr, run, nullptr, cleanup, nullptr };
}

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    return index == 0 ? &descriptor : nullptr;
}
