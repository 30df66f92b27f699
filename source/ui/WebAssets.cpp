/*
 * Builds a static table of the page's files by matching each build-supplied path's file name
 * against the embedded resources' original file names. It hashes the table once into a version,
 * and answers web view requests from that table. Requests are matched exactly against table paths.
 * index.html is rewritten with versioned script references on every request; other files are
 * copied as stored.
 */
#include "ui/WebAssets.h"

#include "BinaryData.h"

#include <cstring>

namespace kav::ui
{
namespace
{
const char* mimeTypeOf (const juce::String& path)
{
    // Anything not .html or .js is served as a font.
    if (path.endsWith (".html"))
        return "text/html";
    if (path.endsWith (".js"))
        return "text/javascript";
    return "font/ttf";
}
} // namespace

const std::vector<WebFile>& webFiles()
{
    // The page build names the files; the build hands their paths over, and the embedded data
    // is found by each file's name.
    static const auto paths = juce::StringArray::fromTokens (BRV720_WEB_FILES, ",", "");
    static const std::vector<WebFile> files = [] {
        std::vector<WebFile> table;
        for (const auto& path : paths)
        {
            // The part after the last slash, or the whole path when it has none.
            const auto name = path.fromLastOccurrenceOf ("/", false, false);
            for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
            {
                // Each resource whose original file name matches adds an entry; a path with no
                // match adds none.
                if (name != BinaryData::getNamedResourceOriginalFilename (BinaryData::namedResourceList[i]))
                    continue;
                int size = 0;
                const auto* data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);
                // The path pointer stays valid because paths is static and never changes.
                table.push_back ({ path.toRawUTF8(), data, size, mimeTypeOf (path) });
            }
        }
        return table;
    }();
    return files;
}

juce::String computeAssetVersion (const std::vector<WebFile>& files)
{
    constexpr juce::uint64 prime = 0x100000001B3ull;
    juce::uint64 state = 0x14650FB0739D0383ull;
    const auto mix = [&] (const char* bytes, size_t count) {
        for (size_t i = 0; i < count; ++i)
        {
            // FNV-1a order: XOR the byte in, then multiply.
            state ^= static_cast<unsigned char> (bytes[i]);
            state *= prime;
        }
    };
    // Content then path, in table order, so reordering the table changes the version too.
    for (const auto& file : files)
    {
        mix (file.data, static_cast<size_t> (file.size));
        mix (file.path, std::strlen (file.path));
    }
    return juce::String::toHexString (static_cast<juce::int64> (state & 0xffffffffull));
}

const juce::String& assetVersion()
{
    // Computed once, on first use.
    static const juce::String version = computeAssetVersion (webFiles());
    return version;
}

std::optional<juce::WebBrowserComponent::Resource> serveWebFile (const juce::String& requestPath,
                                                                 const std::vector<WebFile>& files,
                                                                 const juce::String& version)
{
    // Example: "//app.js?x=1" becomes "app.js"; every leading slash is removed.
    auto path = requestPath.trimCharactersAtStart ("/").upToFirstOccurrenceOf ("?", false, false);
    if (path.isEmpty())
        path = "index.html";

    for (const auto& file : files)
    {
        // An exact, case-sensitive match against the table's path.
        if (std::strcmp (path.toRawUTF8(), file.path) != 0)
            continue;

        if (path == "index.html")
        {
            // Example: src="main.js" becomes src="main.js?v=" plus the version; only double-quoted
            // .js references change.
            const auto page = juce::String::fromUTF8 (file.data, file.size)
                                  .replace (".js\"", ".js?v=" + version + "\"");
            const auto* bytes = reinterpret_cast<const std::byte*> (page.toRawUTF8());
            // The resource copies the bytes while page still exists.
            return juce::WebBrowserComponent::Resource { { bytes, bytes + page.getNumBytesAsUTF8() }, "text/html" };
        }
        const auto* bytes = reinterpret_cast<const std::byte*> (file.data);
        return juce::WebBrowserComponent::Resource { { bytes, bytes + file.size }, file.mimeType };
    }
    // Unknown paths get no resource.
    return std::nullopt;
}

std::optional<juce::WebBrowserComponent::Resource> serveEmbeddedFile (const juce::String& path)
{
    return serveWebFile (path, webFiles(), assetVersion());
}
} // namespace kav::ui
