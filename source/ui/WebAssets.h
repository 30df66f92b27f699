#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <optional>
#include <vector>

namespace kav::ui
{
// One file of the panel page, compiled into the program.
struct WebFile
{
    const char* path; // relative to the page's root, without a leading "/"
    const char* data;
    int size;
    const char* mimeType;
};

// The nine embedded files, in the order that the version hash reads them.
const std::vector<WebFile>& webFiles();

// A hash of every embedded byte and path, appended to the page's URL and to its double-quoted
// ".js" references, so that a web view's cache can never serve a copy from an older build.
const juce::String& assetVersion();

// The version of a given table: 64-bit FNV-1a over each record's content then path, with our
// own start value; the low 32 bits in lower-case hexadecimal.
juce::String computeAssetVersion (const std::vector<WebFile>& files);

// Answers one request of the web view from a table: the path may carry leading slashes and a
// query; the empty path is the page. The page is served with its version-tagged references.
std::optional<juce::WebBrowserComponent::Resource> serveWebFile (const juce::String& path,
                                                                 const std::vector<WebFile>& files,
                                                                 const juce::String& version);

// The resource provider of the panel: serveWebFile over the embedded table.
std::optional<juce::WebBrowserComponent::Resource> serveEmbeddedFile (const juce::String& path);
} // namespace kav::ui
