/*
 * Exports the CLAP entry point: a plug-in factory that reports one plug-in, hands out its single
 * descriptor and creates instances only for that descriptor's id.
 */
#include "ClapPlugin.h"

#include <cstring>

// The library's only export. One plug-in, one factory.

namespace
{
    std::uint32_t getPluginCount (const clapabi::clap_plugin_factory*)
    {
        return 1;
    }

    // There is one descriptor; it answers for any index.
    const clapabi::clap_plugin_descriptor* getPluginDescriptor (const clapabi::clap_plugin_factory*, std::uint32_t)
    {
        return &ClapPlugin::descriptor;
    }

    const clapabi::clap_plugin* createPlugin (const clapabi::clap_plugin_factory*, const clapabi::clap_host* host,
                                              const char* pluginId)
    {
        // A null or different id gets null instead of an instance.
        if (pluginId == nullptr || std::strcmp (pluginId, ClapPlugin::descriptor.id) != 0)
            return nullptr;

        return ClapPlugin::create (host);
    }

    const clapabi::clap_plugin_factory pluginFactory { getPluginCount, getPluginDescriptor, createPlugin };

    bool entryInit (const char*)
    {
        // There is nothing to set up per library load, and the path argument is unused.
        return true;
    }

    void entryDeinit() {}

    const void* entryGetFactory (const char* factoryId)
    {
        // Only the plug-in factory is offered; any other factory id gets null.
        if (factoryId != nullptr && std::strcmp (factoryId, clapabi::pluginFactoryId) == 0)
            return &pluginFactory;

        return nullptr;
    }
}

// Exported under the C name and default visibility that a CLAP host looks up.
extern "C" __attribute__ ((visibility ("default"))) const clapabi::clap_plugin_entry clap_entry {
    clapabi::clapVersion,
    entryInit,
    entryDeinit,
    entryGetFactory
};
