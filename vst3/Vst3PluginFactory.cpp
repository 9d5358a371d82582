// The VST3 library's factory. JUCE's VST3 client (7.0.5) registers the audio
// processor and the edit controller; hosts that look for compatibility
// information expect, in front of them, a class of the "Plugin Compatibility
// Class" category, which JUCE 7.0.5 doesn't register. This factory wraps
// JUCE's and adds that class at index 0; everything else is JUCE's.
//
// JUCE's own GetPluginFactory is compiled under the name juceGetPluginFactory
// (see vst3/CMakeLists.txt), so the GetPluginFactory below is the library's.

#include <atomic>
#include <cstring>

// The SDK's headers aren't written for our warning level.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/vsttypes.h>
#pragma GCC diagnostic pop

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>

extern "C" Steinberg::IPluginFactory* PLUGIN_API juceGetPluginFactory();

namespace dravone::vst3
{
using namespace Steinberg;

// The SDK bundled with JUCE 7.0.5 predates this interface (VST 3.7.5); it is
// declared here from Steinberg's published interface definition.
class IPluginCompatibility : public FUnknown
{
public:
    virtual tresult PLUGIN_API getCompatibilityJSON (IBStream* stream) = 0;
    static const FUID iid;
};

DECLARE_CLASS_IID (IPluginCompatibility, 0x4AFD4B6A, 0x35D7C240, 0xA5C31414, 0xFB7D15E6)
DEF_CLASS_IID (IPluginCompatibility)

constexpr const char* compatibilityCategory = "Plugin Compatibility Class";

// Copies an ASCII string into a fixed UTF-16 field, always terminated. (The
// SDK's own converter writes one past the field when the text fills it.)
template <size_t capacity>
void copyAscii (char16 (&destination)[capacity], const char* source)
{
    size_t i = 0;

    for (; i + 1 < capacity && source[i] != 0; ++i)
        destination[i] = static_cast<char16> (static_cast<unsigned char> (source[i]));

    destination[i] = 0;
}

// JUCE's default scheme for the class IDs: a fixed first word, a word per
// class, then the manufacturer and plug-in codes.
static const TUID compatibilityClassId = INLINE_UID (0xABCDEF01, 0xC0DEF00D, JucePlugin_ManufacturerCode, JucePlugin_PluginCode);

//==============================================================================
class CompatibilityQuery final : public IPluginCompatibility
{
public:
    tresult PLUGIN_API queryInterface (const TUID queriedIid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (queriedIid, FUnknown::iid) || FUnknownPrivate::iidEqual (queriedIid, IPluginCompatibility::iid))
        {
            addRef();
            *obj = static_cast<IPluginCompatibility*> (this);
            return kResultOk;
        }

        *obj = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return ++refCount; }

    uint32 PLUGIN_API release() override
    {
        const auto remaining = --refCount;

        if (remaining == 0)
            delete this;

        return remaining;
    }

    // What the plug-in can replace is a matter of the processor's VST3 client
    // extensions, so a short-lived processor is made to ask. Ours has none,
    // and JUCE 7.0.5's extension interface has no list of compatible classes
    // in any case: nothing is written and the answer is kResultFalse.
    tresult PLUGIN_API getCompatibilityJSON (IBStream*) override
    {
        const juce::ScopedJuceInitialiser_GUI juceInitialiser;
       #if JUCE_LINUX || JUCE_BSD
        const juce::SharedResourcePointer<juce::MessageThread> messageThread;
       #endif

        auto processor = juce::createPluginFilterOfType (juce::AudioProcessor::wrapperType_VST3);
        processor.reset();
        return kResultFalse;
    }

private:
    std::atomic<uint32> refCount { 1 };
};

//==============================================================================
class PluginFactory final : public IPluginFactory3
{
public:
    // Takes over the reference that juceGetPluginFactory handed out.
    explicit PluginFactory (IPluginFactory* juceFactoryIn)
        : juceFactory (juceFactoryIn),
          compatibilityInfo (compatibilityClassId, PClassInfo::kManyInstances, compatibilityCategory,
                             JucePlugin_Name, 0, "", JucePlugin_Manufacturer, JucePlugin_VersionString, kVstVersionString)
    {
        juceFactory->queryInterface (IPluginFactory2::iid, reinterpret_cast<void**> (&juceFactory2));
        juceFactory->queryInterface (IPluginFactory3::iid, reinterpret_cast<void**> (&juceFactory3));

        std::memcpy (compatibilityInfoW.cid, compatibilityInfo.cid, sizeof (TUID));
        compatibilityInfoW.cardinality = compatibilityInfo.cardinality;
        std::memcpy (compatibilityInfoW.category, compatibilityInfo.category, sizeof (compatibilityInfoW.category));
        copyAscii (compatibilityInfoW.name, compatibilityInfo.name);
        compatibilityInfoW.classFlags = compatibilityInfo.classFlags;
        std::memcpy (compatibilityInfoW.subCategories, compatibilityInfo.subCategories, sizeof (compatibilityInfoW.subCategories));
        copyAscii (compatibilityInfoW.vendor, compatibilityInfo.vendor);
        copyAscii (compatibilityInfoW.version, compatibilityInfo.version);
        copyAscii (compatibilityInfoW.sdkVersion, compatibilityInfo.sdkVersion);
    }

    ~PluginFactory()
    {
        if (juceFactory3 != nullptr)
            juceFactory3->release();

        if (juceFactory2 != nullptr)
            juceFactory2->release();

        juceFactory->release();
    }

    tresult PLUGIN_API queryInterface (const TUID queriedIid, void** obj) override
    {
        for (const auto& candidate : { IPluginFactory3::iid, IPluginFactory2::iid, IPluginFactory::iid, FUnknown::iid })
        {
            if (FUnknownPrivate::iidEqual (queriedIid, candidate))
            {
                addRef();
                *obj = static_cast<IPluginFactory3*> (this);
                return kResultOk;
            }
        }

        *obj = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return ++refCount; }
    uint32 PLUGIN_API release() override;

    tresult PLUGIN_API getFactoryInfo (PFactoryInfo* info) override { return juceFactory->getFactoryInfo (info); }

    int32 PLUGIN_API countClasses() override { return 1 + juceFactory->countClasses(); }

    tresult PLUGIN_API getClassInfo (int32 index, PClassInfo* info) override
    {
        if (info == nullptr || ! isValidIndex (index))
            return kInvalidArgument;

        if (index == 0)
        {
            *info = PClassInfo (compatibilityInfo.cid, compatibilityInfo.cardinality, compatibilityInfo.category,
                                compatibilityInfo.name);
            return kResultOk;
        }

        return juceFactory->getClassInfo (index - 1, info);
    }

    tresult PLUGIN_API getClassInfo2 (int32 index, PClassInfo2* info) override
    {
        if (info == nullptr || ! isValidIndex (index) || juceFactory2 == nullptr)
            return kInvalidArgument;

        if (index == 0)
        {
            *info = compatibilityInfo;
            return kResultOk;
        }

        return juceFactory2->getClassInfo2 (index - 1, info);
    }

    tresult PLUGIN_API getClassInfoUnicode (int32 index, PClassInfoW* info) override
    {
        if (info == nullptr || ! isValidIndex (index) || juceFactory3 == nullptr)
            return kInvalidArgument;

        if (index == 0)
        {
            *info = compatibilityInfoW;
            return kResultOk;
        }

        return juceFactory3->getClassInfoUnicode (index - 1, info);
    }

    tresult PLUGIN_API createInstance (FIDString cid, FIDString interfaceId, void** obj) override
    {
        if (obj == nullptr)
            return kInvalidArgument;

        *obj = nullptr;

        if (cid != nullptr && interfaceId != nullptr && FUnknownPrivate::iidEqual (cid, compatibilityClassId))
        {
            auto* query = new CompatibilityQuery();
            const auto result = query->queryInterface (interfaceId, obj);
            query->release();
            return result == kResultOk ? kResultOk : kNoInterface;
        }

        return juceFactory->createInstance (cid, interfaceId, obj);
    }

    tresult PLUGIN_API setHostContext (FUnknown* context) override
    {
        return juceFactory3 != nullptr ? juceFactory3->setHostContext (context) : kNotImplemented;
    }

private:
    // JUCE's factory indexes its class list without a range check.
    bool isValidIndex (int32 index) { return index >= 0 && index < countClasses(); }

    std::atomic<uint32> refCount { 1 };
    IPluginFactory* juceFactory = nullptr;
    IPluginFactory2* juceFactory2 = nullptr;
    IPluginFactory3* juceFactory3 = nullptr;
    PClassInfo2 compatibilityInfo;
    PClassInfoW compatibilityInfoW;
};

static PluginFactory* factory = nullptr;

uint32 PLUGIN_API PluginFactory::release()
{
    const auto remaining = --refCount;

    if (remaining == 0)
    {
        if (factory == this)
            factory = nullptr;

        delete this;
    }

    return remaining;
}
}

//==============================================================================
extern "C" SMTG_EXPORT_SYMBOL Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory()
{
    using dravone::vst3::factory;

    if (factory != nullptr)
    {
        factory->addRef();
        return factory;
    }

    auto* juceFactory = juceGetPluginFactory();

    if (juceFactory == nullptr)
        return nullptr;

    factory = new dravone::vst3::PluginFactory (juceFactory);
    return factory;
}
