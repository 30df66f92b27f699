// The editor with its real web view. Needs a display: ctest runs it under xvfb-run.
#include "ProcessorFixture.h"
#include "stress/MessagePump.h"
#include "ui/Brv720Editor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace
{
// Opens the editor as a host does; closing it tells the processor first, as hosts do.
struct Close
{
    void operator() (juce::AudioProcessorEditor* editor) const
    {
        editor->processor.editorBeingDeleted (editor);
        delete editor;
    }
};

std::unique_ptr<juce::AudioProcessorEditor, Close> openEditor (Brv720Processor& processor)
{
    return std::unique_ptr<juce::AudioProcessorEditor, Close> (processor.createEditorAndMakeActive());
}
} // namespace

namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
// Serves the message thread until the condition holds or the time is up; true if it held.
bool serveMessagesUntil (const std::function<bool()>& done, int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);
    while (! done() && juce::Time::getMillisecondCounter() < end)
        if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    return done();
}

} // namespace

// The page, once revealed, tells the processor that its tour has begun; up to then and for a
// while after, a host hears of no change at all, so opening the editor neither changes the
// sound nor marks a project as modified.
TEST (Editor, OpeningTellsTheHostOfNoChange)
{
    Brv720Processor processor;
    auto* preIn = processor.parameters().getParameter ("pre_in");
    preIn->setValueNotifyingHost (0.0f);
    HostListener host;
    processor.addListener (&host);
    {
        auto editor = openEditor (processor);
        editor->addToDesktop (0);
        editor->setVisible (true);
        ASSERT_TRUE (serveMessagesUntil ([&] { return processor.editorMemory().tourSeen; }, 90000)) << "the page never showed";
        serveMessagesUntil ([] { return false; }, 1500);
    }
    processor.removeListener (&host);
    EXPECT_EQ (host.log.joinIntoString (", "), "");
    EXPECT_EQ (preIn->getValue(), 0.0f);
}

TEST (Editor, ReopensAtTheSizeItLastHadForTheSameInstance)
{
    Brv720Processor processor;
    {
        auto editor = openEditor (processor);
        editor->setSize (900, 1000);
    }
    EXPECT_EQ (openEditor (processor)->getBounds(), juce::Rectangle<int> (0, 0, 900, 1000));
    {
        auto editor = openEditor (processor);
        editor->getConstrainer()->setBoundsForComponent (editor.get(), { 0, 0, 100, 100 }, false, false, true, true);
    }
    EXPECT_EQ (openEditor (processor)->getBounds(), juce::Rectangle<int> (0, 0, 520, 680));

    Brv720Processor other;
    EXPECT_EQ (openEditor (other)->getBounds(), juce::Rectangle<int> (0, 0, 640, 880));
}

TEST (Editor, OpensAt640By880WithinItsLimits)
{
    Brv720Processor processor;
    auto editor = openEditor (processor);
    ASSERT_NE (dynamic_cast<Brv720Editor*> (editor.get()), nullptr);
    EXPECT_EQ (editor->getWidth(), 640);
    EXPECT_EQ (editor->getHeight(), 880);
    EXPECT_TRUE (editor->isResizable());
    ASSERT_EQ (editor->getNumChildComponents(), 2) << "the panel and the corner resizer";
    EXPECT_EQ (editor->getChildComponent (0)->getBounds(), editor->getLocalBounds());

    struct Row
    {
        int w, h, expectedW, expectedH;
    };
    const Row rows[] = { { 100, 100, 520, 680 }, { 5000, 5000, 2400, 3400 }, { 2000, 700, 2000, 700 }, { 600, 3000, 600, 3000 } };
    for (const auto& row : rows)
    {
        editor->getConstrainer()->setBoundsForComponent (editor.get(), { 0, 0, row.w, row.h }, false, false, true, true);
        EXPECT_EQ (editor->getWidth(), row.expectedW) << row.w << " x " << row.h;
        EXPECT_EQ (editor->getHeight(), row.expectedH) << row.w << " x " << row.h;
        EXPECT_EQ (editor->getChildComponent (0)->getBounds(), editor->getLocalBounds());
    }
}

TEST (Editor, BootDumpOnlyWhenAskedForAndRewrittenAtEveryOpening)
{
    const juce::TemporaryFile dir;
    ASSERT_TRUE (dir.getFile().createDirectory());
    const auto target = dir.getFile().getChildFile ("boot.js");
    Brv720Processor processor;

    for (const char* value : std::initializer_list<const char*> { "", nullptr })
    {
        if (value == nullptr)
            unsetenv ("BRV720_DUMP_WEB_BOOT");
        else
            setenv ("BRV720_DUMP_WEB_BOOT", value, 1);
        openEditor (processor).reset();
        EXPECT_EQ (dir.getFile().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    }

    setenv ("BRV720_DUMP_WEB_BOOT", target.getFullPathName().toRawUTF8(), 1);
    openEditor (processor).reset();
    EXPECT_TRUE (target.loadFileAsString().contains ("\"value\": 0.0"));
    auto* drive = processor.parameters().getParameter ("drive");
    drive->setValueNotifyingHost (drive->convertTo0to1 (7.5f));
    openEditor (processor).reset();
    EXPECT_TRUE (target.loadFileAsString().contains ("\"value\": 7.5")) << "values of the moment of opening";
    unsetenv ("BRV720_DUMP_WEB_BOOT");
}

// Hosts and validators open and close the editor at once, many times in a row. The web view's
// process reports on its standard error any navigation of a view that is already gone.
TEST (Editor, OpeningAndClosingAtOnceNeverNavigatesAGoneView)
{
    const juce::TemporaryFile log;
    fflush (stderr);
    const int saved = dup (2);
    const int file = open (log.getFile().getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE (file, 0);
    dup2 (file, 2);

    Brv720Processor processor;
    for (int i = 0; i < 50; ++i)
    {
        // Closed at once, on screen or not, or after up to a few of the panel's ticks.
        auto editor = openEditor (processor);
        if (i % 3 != 0)
        {
            editor->addToDesktop (0);
            editor->setVisible (true);
        }
        if (i % 3 == 2)
            stress::serveMessages (i % 7 * 15);
    }
    // Time for the web views' processes to take in their last commands and quit.
    stress::serveMessages (2000);

    fflush (stderr);
    dup2 (saved, 2);
    close (saved);
    close (file);
    const auto text = log.getFile().loadFileAsString();
    EXPECT_FALSE (text.contains ("WEBKIT_IS_WEB_VIEW")) << text;
}
