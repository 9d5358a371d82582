// The built VST3 module, loaded and queried the way a host does it: through
// the module entry points and the plug-in factory, with the interfaces of the
// VST3 SDK that comes with JUCE. What the factory and the component report is
// compared with a DravoneAudioProcessor made in this program.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <dlfcn.h>

#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/vsttypes.h>
#include <public.sdk/source/common/memorystream.h>

#include "engine/DravoneAudioProcessor.h"
#include "engine/Parameters.h"

using namespace Steinberg;

// Steinberg's compatibility interface (VST 3.7.5), which the SDK bundled with
// JUCE 7.0.5 doesn't declare. Not in an unnamed namespace: the compiler would
// then know every class derived from it in this program (none) and turn calls
// through it into pure virtual calls.
namespace vst375
{
    // Only one method follows FUnknown's three, and its vtable slot must match the module's object
    // because the test calls it through this type.
    class IPluginCompatibility : public FUnknown
    {
    public:
        virtual tresult PLUGIN_API getCompatibilityJSON (IBStream* stream) = 0;
    };
}

using vst375::IPluginCompatibility;

namespace
{
    // Passed as the interface ID to createInstance for the compatibility class.
    const TUID compatibilityInterfaceId = INLINE_UID (0x4AFD4B6A, 0x35D7C240, 0xA5C31414, 0xFB7D15E6);

    // These two codes fill the last two words of every class ID built by classId.
    constexpr std::uint32_t manufacturerCode = 0x566c6d74; // 'Vlmt'
    constexpr std::uint32_t pluginCode = 0x56647276;       // 'Vdrv'

    // The module's entry and exit functions differ by platform: Windows hosts
    // call InitDll and ExitDll, Linux hosts ModuleEntry (with the library's
    // handle) and ModuleExit.
   #if JUCE_WINDOWS
    constexpr const char* entryName = "InitDll";
    constexpr const char* exitName = "ExitDll";

    // Returns false without calling anything when the entry symbol is missing.
    bool enterModule (void* handle)
    {
        using EntryFunction = bool (*)();
        auto entry = reinterpret_cast<EntryFunction> (dlsym (handle, entryName));
        return entry != nullptr && entry();
    }
   #else
    constexpr const char* entryName = "ModuleEntry";
    constexpr const char* exitName = "ModuleExit";

    // The entry receives the handle that dlopen returned.
    bool enterModule (void* handle)
    {
        using EntryFunction = bool (*) (void*);
        auto entry = reinterpret_cast<EntryFunction> (dlsym (handle, entryName));
        return entry != nullptr && entry (handle);
    }
   #endif

    //==========================================================================
    // The module, entered once for the whole program and left at its end.
    class Module : public ::testing::Environment
    {
    public:
        // instance is set during static initialisation, before the tests run, so it is valid in
        // every test.
        static Module& get() { return *instance; }

        // Runs once before the first test: load, enter, then fetch the factory, with each step
        // needing the one before it.
        void SetUp() override
        {
            // RTLD_NOW resolves every symbol at load time, so a missing one fails here; RTLD_LOCAL
            // keeps the module's symbols out of the global scope, so they are reached only through
            // this handle.
            handle = dlopen (DRAVONE_VST3_MODULE, RTLD_NOW | RTLD_LOCAL);
            // A failed ASSERT returns from SetUp, leaving handle or factory null for TearDown to
            // check.
            ASSERT_NE (handle, nullptr) << dlerror();

            ASSERT_TRUE (enterModule (handle));

            auto getFactory = reinterpret_cast<GetFactoryProc> (dlsym (handle, "GetPluginFactory"));
            ASSERT_NE (getFactory, nullptr);
            factory = getFactory();
            ASSERT_NE (factory, nullptr);
        }

        // The factory is released while the module is still loaded, the exit function runs next,
        // and dlclose comes last, because releasing the factory runs the module's code.
        void TearDown() override
        {
            if (factory != nullptr)
                factory->release();

            if (handle != nullptr)
            {
                using ExitFunction = bool (*)();
                // On both platforms the exit function takes no arguments.
                auto moduleExit = reinterpret_cast<ExitFunction> (dlsym (handle, exitName));
                ASSERT_NE (moduleExit, nullptr);
                EXPECT_TRUE (moduleExit());
                dlclose (handle);
            }
        }

        void* handle = nullptr;
        // Holds the one reference from GetPluginFactory, which TearDown releases.
        IPluginFactory* factory = nullptr;

        static Module* const instance;
    };

    // gtest takes ownership of the environment and returns the same pointer, which is cast back to
    // Module here.
    Module* const Module::instance = static_cast<Module*> (::testing::AddGlobalTestEnvironment (new Module));

    // A successful queryInterface hands back a reference that the caller must release; the result
    // is null for a null object or any result other than kResultOk.
    template <typename Interface>
    Interface* queryFrom (FUnknown* object, const TUID iid)
    {
        void* result = nullptr;
        return object != nullptr && object->queryInterface (iid, &result) == kResultOk ? static_cast<Interface*> (result) : nullptr;
    }

    // Releases a COM-style reference at scope end.
    template <typename Interface>
    struct Owned
    {
        // Takes over a reference that is already counted, without adding one.
        explicit Owned (Interface* p = nullptr) : ptr (p) {}
        ~Owned()
        {
            if (ptr != nullptr)
                ptr->release();
        }

        // Copying is refused so that the reference is released only once.
        Owned (const Owned&) = delete;
        Owned& operator= (const Owned&) = delete;

        Interface* operator->() const { return ptr; }
        Interface* get() const { return ptr; }

        Interface* ptr;
    };

    // The first word is the same for every class and the second picks the class; as used here,
    // 0x9182FAEB is the component, 0x1234ABCD the controller and 0xC0DEF00D the compatibility
    // class.
    FUID classId (std::uint32_t word2)
    {
        return FUID (0xABCDEF01, word2, manufacturerCode, pluginCode);
    }

    // Reads the zero-terminated UTF-16 string and returns it as UTF-8.
    std::string fromUtf16 (const char16* text)
    {
        return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text))).toStdString();
    }

    // Copies everything written so far, whatever the seek position.
    std::vector<std::uint8_t> bytesOf (MemoryStream& stream)
    {
        const auto* data = reinterpret_cast<const std::uint8_t*> (stream.getData());
        return std::vector<std::uint8_t> (data, data + stream.getSize());
    }

    // The state that a newly built processor saves, which the module's default component state
    // must begin with.
    std::vector<std::uint8_t> processorState()
    {
        DravoneAudioProcessor processor;
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        const auto* data = static_cast<const std::uint8_t*> (block.getData());
        return std::vector<std::uint8_t> (data, data + block.getSize());
    }

    // A component and its edit controller, created, initialised and
    // connected as a host does it.
    struct Plugin
    {
        // A failed creation leaves its pointer null and skips initialisation, so tests check the
        // pointers before using them.
        Plugin()
        {
            auto* factory = Module::get().factory;
            void* obj = nullptr;

            if (factory->createInstance (classId (0x9182FAEB).toTUID(), Vst::IComponent::iid, &obj) == kResultOk)
                component = static_cast<Vst::IComponent*> (obj);

            if (factory->createInstance (classId (0x1234ABCD).toTUID(), Vst::IEditController::iid, &obj) == kResultOk)
                controller = static_cast<Vst::IEditController*> (obj);

            if (component == nullptr || controller == nullptr)
                return;

            component->initialize (nullptr);
            controller->initialize (nullptr);

            componentConnection = queryFrom<Vst::IConnectionPoint> (component, Vst::IConnectionPoint::iid);
            controllerConnection = queryFrom<Vst::IConnectionPoint> (controller, Vst::IConnectionPoint::iid);

            // Connected in both directions, as hosts do, so the component and the controller can
            // message each other.
            if (componentConnection != nullptr && controllerConnection != nullptr)
            {
                componentConnection->connect (controllerConnection);
                controllerConnection->connect (componentConnection);
            }
        }

        // Teardown goes in reverse: disconnect, drop the references that queryFrom added, then
        // terminate and release the controller before the component.
        ~Plugin()
        {
            if (componentConnection != nullptr && controllerConnection != nullptr)
            {
                componentConnection->disconnect (controllerConnection);
                controllerConnection->disconnect (componentConnection);
            }

            for (auto* connection : { componentConnection, controllerConnection })
                if (connection != nullptr)
                    connection->release();

            if (controller != nullptr)
            {
                controller->terminate();
                controller->release();
            }

            if (component != nullptr)
            {
                component->terminate();
                component->release();
            }
        }

        Plugin (const Plugin&) = delete;
        Plugin& operator= (const Plugin&) = delete;

        Vst::IComponent* component = nullptr;
        Vst::IEditController* controller = nullptr;
        Vst::IConnectionPoint* componentConnection = nullptr;
        Vst::IConnectionPoint* controllerConnection = nullptr;
    };
}

//==============================================================================
TEST (Vst3Module, ExportsTheEntryPointsOnly)
{
    auto* handle = Module::get().handle;
    ASSERT_NE (handle, nullptr);

    // Each of the three names a host looks up must resolve in the module.
    for (const char* name : { "GetPluginFactory", entryName, exitName })
        EXPECT_NE (dlsym (handle, name), nullptr) << name;

    // JUCE's own factory function is inside, under another name, but hidden.
    EXPECT_EQ (dlsym (handle, "juceGetPluginFactory"), nullptr);
    // createPluginFilter, which JUCE's client code calls to make the processor, must not be
    // exported either.
    EXPECT_EQ (dlsym (handle, "createPluginFilter"), nullptr);
}

TEST (Vst3Module, FactoryInfo)
{
    PFactoryInfo info {};
    ASSERT_EQ (Module::get().factory->getFactoryInfo (&info), kResultOk);

    EXPECT_STREQ (info.vendor, "Velmorant");
    EXPECT_STREQ (info.url, "https://www.velmorant.com");
    EXPECT_STREQ (info.email, "support@velmorant.com");
    EXPECT_EQ (info.flags, 16);
    // 16 is kUnicode alone, so no other flag bit may be set.
    EXPECT_EQ (info.flags, PFactoryInfo::kUnicode);
}

TEST (Vst3Module, ListsThreeClassesInOrder)
{
    auto* factory = Module::get().factory;
    // Both newer factory interfaces must be offered; Owned drops their extra references at scope
    // end.
    Owned<IPluginFactory2> factory2 (queryFrom<IPluginFactory2> (factory, IPluginFactory2::iid));
    Owned<IPluginFactory3> factory3 (queryFrom<IPluginFactory3> (factory, IPluginFactory3::iid));
    ASSERT_NE (factory2.get(), nullptr);
    ASSERT_NE (factory3.get(), nullptr);

    struct Expected
    {
        const char* category;
        const char* subCategories;
        std::uint32_t idWord;
    };

    // Order matters: entry i must describe the factory's class at index i.
    const Expected expected[] = {
        { "Plugin Compatibility Class", "", 0xC0DEF00D },
        { "Audio Module Class", "Fx", 0x9182FAEB },
        { "Component Controller Class", "Fx", 0x1234ABCD },
    };

    ASSERT_EQ (factory->countClasses(), 3);

    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (i);
        const auto& e = expected[i];
        const auto id = classId (e.idWord);

        PClassInfo info;
        ASSERT_EQ (factory->getClassInfo (i, &info), kResultOk);
        EXPECT_EQ (FUID::fromTUID (info.cid), id);
        EXPECT_EQ (info.cardinality, 0x7FFFFFFF);
        EXPECT_STREQ (info.category, e.category);
        EXPECT_STREQ (info.name, "Dravone");

        PClassInfo2 info2;
        ASSERT_EQ (factory2->getClassInfo2 (i, &info2), kResultOk);
        EXPECT_EQ (FUID::fromTUID (info2.cid), id);
        EXPECT_EQ (info2.cardinality, 0x7FFFFFFF);
        EXPECT_STREQ (info2.category, e.category);
        EXPECT_STREQ (info2.name, "Dravone");
        EXPECT_EQ (info2.classFlags, 0u);
        EXPECT_STREQ (info2.subCategories, e.subCategories);
        EXPECT_STREQ (info2.vendor, "Velmorant");
        EXPECT_STREQ (info2.version, "2.0.1");
        // The SDK JUCE 7.0.5 is built with reports itself as "VST 3.7.2".
        EXPECT_STREQ (info2.sdkVersion, kVstVersionString);

        PClassInfoW infoW;
        ASSERT_EQ (factory3->getClassInfoUnicode (i, &infoW), kResultOk);
        EXPECT_EQ (FUID::fromTUID (infoW.cid), id);
        EXPECT_EQ (infoW.cardinality, 0x7FFFFFFF);
        EXPECT_STREQ (infoW.category, e.category);
        EXPECT_EQ (fromUtf16 (infoW.name), "Dravone");
        EXPECT_EQ (infoW.classFlags, 0u);
        EXPECT_STREQ (infoW.subCategories, e.subCategories);
        EXPECT_EQ (fromUtf16 (infoW.vendor), "Velmorant");
        EXPECT_EQ (fromUtf16 (infoW.version), "2.0.1");
        EXPECT_EQ (fromUtf16 (infoW.sdkVersion), kVstVersionString);
    }

    // Indexes outside the list are refused, not read.
    for (int bad : { -1, 3, 1000 })
    {
        PClassInfo info;
        PClassInfo2 info2;
        PClassInfoW infoW;
        // -1, one past the end and far past it must each give kInvalidArgument from all three
        // interfaces.
        EXPECT_EQ (factory->getClassInfo (bad, &info), kInvalidArgument) << bad;
        EXPECT_EQ (factory2->getClassInfo2 (bad, &info2), kInvalidArgument) << bad;
        EXPECT_EQ (factory3->getClassInfoUnicode (bad, &infoW), kInvalidArgument) << bad;
    }
}

TEST (Vst3Module, CompatibilityQueryAnswersFalseAndWritesNothing)
{
    auto* factory = Module::get().factory;
    const auto compatibilityClass = classId (0xC0DEF00D);

    void* obj = nullptr;
    // The interface is requested by its ID because no SDK header here declares it.
    ASSERT_EQ (factory->createInstance (compatibilityClass.toTUID(), compatibilityInterfaceId, &obj), kResultOk);
    Owned<IPluginCompatibility> compatibility (static_cast<IPluginCompatibility*> (obj));

    MemoryStream stream;
    EXPECT_EQ (compatibility->getCompatibilityJSON (&stream), kResultFalse);
    // kResultFalse with nothing written means the module offers no compatibility data.
    EXPECT_EQ (stream.getSize(), 0);

    // The class offers that interface only.
    obj = nullptr;
    // Asking this class for IComponent must fail and leave obj null.
    EXPECT_NE (factory->createInstance (compatibilityClass.toTUID(), Vst::IComponent::iid, &obj), kResultOk);
    EXPECT_EQ (obj, nullptr);
}

TEST (Vst3Module, ParametersAreTheSixteenThenTheClientsBypass)
{
    Plugin plugin;
    ASSERT_NE (plugin.component, nullptr);
    ASSERT_NE (plugin.controller, nullptr);

    DravoneAudioProcessor direct;
    auto* controller = plugin.controller;
    // One more than the processor's parameter count, for the bypass that the client adds.
    ASSERT_EQ (controller->getParameterCount(), dravone::parameters::count + 1);

    for (int i = 0; i < dravone::parameters::count; ++i)
    {
        const std::string id = dravone::parameters::ids[i];
        SCOPED_TRACE (id);

        std::uint32_t hash = 0;

        // A hash with multiplier 31 over the ID's bytes, wrapping at 32 bits, then with the top
        // bit cleared below; for example, an ID "ab" gives 31 x 97 + 98 = 3105.
        for (char c : id)
            hash = 31u * hash + static_cast<unsigned char> (c);

        Vst::ParameterInfo info {};
        ASSERT_EQ (controller->getParameterInfo (i, info), kResultOk);
        EXPECT_EQ (info.id, hash & 0x7FFFFFFFu);
        // Titles must match the names the processor reports, cut at 128 characters.
        EXPECT_EQ (fromUtf16 (info.title), direct.parameters.getParameter (id)->getName (128).toStdString());
        EXPECT_EQ (info.flags & (Vst::ParameterInfo::kIsBypass | Vst::ParameterInfo::kIsProgramChange), 0);
    }

    // The client's own bypass comes last; there is no program-change
    // parameter (one program only).
    Vst::ParameterInfo bypass {};
    // The last index, count, holds the bypass.
    ASSERT_EQ (controller->getParameterInfo (dravone::parameters::count, bypass), kResultOk);
    EXPECT_EQ (bypass.id, 0x62797073u); // "byps"
    EXPECT_EQ (fromUtf16 (bypass.title), "Bypass");
    // Only this parameter carries the bypass flag.
    EXPECT_NE (bypass.flags & Vst::ParameterInfo::kIsBypass, 0);
    EXPECT_EQ (bypass.flags & Vst::ParameterInfo::kIsProgramChange, 0);
}

TEST (Vst3Module, ComponentStateIsTheProcessorStateThenJucesTrailer)
{
    Plugin plugin;
    ASSERT_NE (plugin.component, nullptr);

    MemoryStream stream;
    // A fresh component saves its default state.
    ASSERT_EQ (plugin.component->getState (&stream), kResultOk);
    const auto bytes = bytesOf (stream);
    const auto expected = processorState();

    // The processor's block: JUCE's binary XML, "VC2!" first.
    ASSERT_GT (bytes.size(), expected.size());
    ASSERT_GE (expected.size(), 4u);
    EXPECT_EQ (std::string (expected.begin(), expected.begin() + 4), "VC2!");
    EXPECT_TRUE (std::equal (expected.begin(), expected.end(), bytes.begin()));

    // Then JUCE's trailer: a zero 64-bit word, the private data (a value tree
    // holding the client's bypass), its size, and "JUCEPrivateData".
    const std::string marker = "JUCEPrivateData";
    // The smallest possible trailer: two 8-byte words and the 15-byte marker around empty private
    // data.
    ASSERT_GE (bytes.size(), expected.size() + 8 + 8 + marker.size());
    EXPECT_EQ (std::string (bytes.end() - (long) marker.size(), bytes.end()), marker);

    const auto* trailer = bytes.data() + expected.size();
    EXPECT_EQ (juce::ByteOrder::littleEndianInt64 (trailer), 0);

    // The size word is the 8 bytes just before the marker; a 100-byte block with 40 bytes of
    // private data makes 100 + 8 + 40 + 8 + 15 = 171 bytes, with the size at offset 171 - 15 - 8 =
    // 148.
    const auto sizeAt = bytes.size() - marker.size() - 8;
    const auto privateSize = (std::size_t) juce::ByteOrder::littleEndianInt64 (bytes.data() + sizeAt);
    EXPECT_EQ (expected.size() + 8 + privateSize + 8 + marker.size(), bytes.size());

    // The private data starts right after the zero word.
    const auto privateData = juce::ValueTree::readFromData (trailer + 8, privateSize);
    EXPECT_EQ (privateData.getType().toString().toStdString(), marker);
    EXPECT_TRUE (privateData.hasProperty ("Bypass"));
    // Bypass is stored, and it is off for a fresh component.
    EXPECT_FALSE ((bool) privateData.getProperty ("Bypass"));

    // The same bytes restore and save again unchanged.
    stream.seek (0, IBStream::kIBSeekSet, nullptr);
    // A second instance, so the round trip goes through a component that never saved these bytes.
    Plugin other;
    ASSERT_EQ (other.component->setState (&stream), kResultOk);
    MemoryStream again;
    ASSERT_EQ (other.component->getState (&again), kResultOk);
    // Byte-equal output shows that setState kept every part, trailer included.
    EXPECT_EQ (bytesOf (again), bytes);
}
