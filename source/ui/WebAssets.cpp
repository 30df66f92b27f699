#include "ui/WebAssets.h"

#include "BinaryData.h"

#include <cstring>

namespace kav::ui
{
const std::vector<WebFile>& webFiles()
{
    static const std::vector<WebFile> files {
        { "index.html", BinaryData::index_html, BinaryData::index_htmlSize, "text/html" },
        { "vendor/three.module.js", BinaryData::three_module_js, BinaryData::three_module_jsSize, "text/javascript" },
        { "vendor/OrbitControls.js", BinaryData::OrbitControls_js, BinaryData::OrbitControls_jsSize, "text/javascript" },
        { "vendor/RoomEnvironment.js", BinaryData::RoomEnvironment_js, BinaryData::RoomEnvironment_jsSize, "text/javascript" },
        { "vendor/RoundedBoxGeometry.js", BinaryData::RoundedBoxGeometry_js, BinaryData::RoundedBoxGeometry_jsSize, "text/javascript" },
        { "fonts/IBMPlexMono-Regular.ttf", BinaryData::IBMPlexMonoRegular_ttf, BinaryData::IBMPlexMonoRegular_ttfSize, "font/ttf" },
        { "fonts/IBMPlexMono-Medium.ttf", BinaryData::IBMPlexMonoMedium_ttf, BinaryData::IBMPlexMonoMedium_ttfSize, "font/ttf" },
        { "fonts/IBMPlexSans-Light.ttf", BinaryData::IBMPlexSansLight_ttf, BinaryData::IBMPlexSansLight_ttfSize, "font/ttf" },
        { "fonts/IBMPlexSans-Medium.ttf", BinaryData::IBMPlexSansMedium_ttf, BinaryData::IBMPlexSansMedium_ttfSize, "font/ttf" },
    };
    return files;
}

juce::String computeAssetVersion (const std::vector<WebFile>& files)
{
    constexpr juce::uint64 prime = 0x100000001B3ull;
    juce::uint64 state = 0x14650FB0739D0383ull;
    const auto mix = [&] (const char* bytes, size_t count) {
        for (size_t i = 0; i < count; ++i)
        {
            state ^= static_cast<unsigned char> (bytes[i]);
            state *= prime;
        }
    };
    for (const auto& file : files)
    {
        mix (file.data, static_cast<size_t> (file.size));
        mix (file.path, std::strlen (file.path));
    }
    return juce::String::toHexString (static_cast<juce::int64> (state & 0xffffffffull));
}

const juce::String& assetVersion()
{
    static const juce::String version = computeAssetVersion (webFiles());
    return version;
}

std::optional<juce::WebBrowserComponent::Resource> serveWebFile (const juce::String& requestPath,
                                                                 const std::vector<WebFile>& files,
                                                                 const juce::String& version)
{
    auto path = requestPath.trimCharactersAtStart ("/").upToFirstOccurrenceOf ("?", false, false);
    if (path.isEmpty())
        path = "index.html";

    for (const auto& file : files)
    {
        if (std::strcmp (path.toRawUTF8(), file.path) != 0)
            continue;

        if (path == "index.html")
        {
            const auto page = juce::String::fromUTF8 (file.data, file.size)
                                  .replace (".js\"", ".js?v=" + version + "\"");
            const auto* bytes = reinterpret_cast<const std::byte*> (page.toRawUTF8());
            return juce::WebBrowserComponent::Resource { { bytes, bytes + page.getNumBytesAsUTF8() }, "text/html" };
        }
        const auto* bytes = reinterpret_cast<const std::byte*> (file.data);
        return juce::WebBrowserComponent::Resource { { bytes, bytes + file.size }, file.mimeType };
    }
    return std::nullopt;
}

std::optional<juce::WebBrowserComponent::Resource> serveEmbeddedFile (const juce::String& path)
{
    return serveWebFile (path, webFiles(), assetVersion());
}
} // namespace kav::ui
