// Writes every embedded file into a folder exactly as the panel's asset server answers a
// request for it, so that the page tests load in a browser what the web view gets.
//
//   brv720_asset_dump OUTDIR

#include "ui/WebAssets.h"

#include <cstdio>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s OUTDIR\n", argv[0]);
        return 2;
    }
    const juce::File out (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    out.deleteRecursively();
    for (const auto& file : kav::ui::webFiles())
    {
        const auto resource = kav::ui::serveEmbeddedFile (juce::String ("/") + file.path);
        const auto target = out.getChildFile (file.path);
        if (! resource || ! target.getParentDirectory().createDirectory()
            || ! target.replaceWithData (resource->data.data(), resource->data.size()))
        {
            std::fprintf (stderr, "cannot serve or write %s\n", file.path);
            return 1;
        }
    }
    std::printf ("%s (asset version %s)\n", out.getFullPathName().toRawUTF8(), kav::ui::assetVersion().toRawUTF8());
    return 0;
}
