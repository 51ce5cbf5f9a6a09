/*
 * Loads and saves lens adjustment files through AdjustFileCommands, with a scripted file chooser
 * and a fake screen context in place of the dialogs and the screen. A command shows the chooser,
 * handles the choice and, after a refusal, shows an alert and the chooser again until a file is
 * accepted or the user cancels. Either way it ends by the return rule, which requests the next
 * application state. The lens, the factory settings and the working settings are shared by the
 * whole process, so SetUp gives them known values before each test.
 */
#include "screens/adjust_file_commands.h"

#include <gtest/gtest.h>
#include <deque>
#include <filesystem>
#include <functional>

#include "adjustment/adjust_file.h"
#include "platform/debug_log.h"
#include "tests/support/temp_folder.h"
#include "tests/screens/fake_lens_screen_context.h"
#include "tests/screens/scripted_file_chooser.h"
#include "tests/support/lens_fixtures.h"

namespace varnix {
namespace {

using testsupport::chosenPath;
using testsupport::FakeLensScreenContext;
using testsupport::RecordedAlert;
using testsupport::ScriptedChooser;
using testsupport::TempFolder;
using testsupport::readBytes;
using testsupport::writeBytes;
using Elements = std::vector<std::string>;

// Puts commas only between elements and adds no newline, so {"a", "b"} becomes "a,b" and an empty
// list an empty text.
std::string join(const Elements& e) {
    std::string text;
    for (std::size_t i = 0; i < e.size(); ++i) text += (i ? "," : "") + e[i];
    return text;
}

// A file for the test lens "VX50" whose values are all inside its ranges and
// differ from the defaults. Indices: 4..11 close, 12..19 centre, 20..27
// infinity, 28 full-time manual flag, 29 its level, 30..32 limiter 1 near, far,
// mode, 33..35 limiter 2, 36 KX mode.
Elements fileFor(const std::string& model = "VX50", const std::string& version = "0102") {
    // Four header elements, 24 zoom values and nine others give 37 elements, indices 0 to 36. The
    // tests edit by index, so anything inserted here shifts them all.
    Elements e{"VXLAD", "20261221120431", model, version};
    // The close row becomes -4..3, the centre row 1..8 and the infinity row 10..17. No value
    // occurs in two rows, so swapped rows show up.
    for (int i = 0; i < 8; ++i) e.push_back(std::to_string(i - 4));
    for (int i = 0; i < 8; ++i) e.push_back(std::to_string(i + 1));
    for (int i = 0; i < 8; ++i) e.push_back(std::to_string(10 + i));
    // In index order from 28: flag on, level 3, limiter 1 near 1, far 8, mode 2, limiter 2 near 2,
    // far 7, mode 1, and KX mode 3.
    for (const char* v : {"1", "3", "1", "8", "2", "2", "7", "1", "3"}) e.push_back(v);
    return e;
}

// The test's own reading of the layout, kept apart from the loader so that a wrong index there
// cannot cancel out here. It needs all 37 elements and numbers from index 4 on: a short list is
// read out of bounds, and std::stoll throws on letters.
LensAdjustData valuesOf(const Elements& e) {
    LensAdjustData d;
    for (std::size_t i = 0; i < 8; ++i) {
        d.focusZoomClose[i] = std::stoll(e[4 + i]);
        d.focusZoomCenter[i] = std::stoll(e[12 + i]);
        d.focusZoomInfinite[i] = std::stoll(e[20 + i]);
    }
    d.isFullTimeManualEnable = e[28] == "1";
    d.fullTimeManual = std::stoll(e[29]);
    d.focusLimitFirstNear = std::stoll(e[30]);
    d.focusLimitFirstFar = std::stoll(e[31]);
    d.focusLimitFirstMode = std::stoll(e[32]);
    d.focusLimitSecondNear = std::stoll(e[33]);
    d.focusLimitSecondFar = std::stoll(e[34]);
    d.focusLimitSecondMode = std::stoll(e[35]);
    d.kxMode = std::stoll(e[36]);
    return d;
}

// Factory settings that differ from both the defaults and the file above.
LensAdjustData factorySettings() {
    LensAdjustData f;
    f.isFullTimeManualEnable = false;
    f.fullTimeManual = 1;
    f.focusLimitFirstNear = 3;
    f.focusLimitFirstFar = 6;
    f.focusLimitFirstMode = 2;
    f.focusLimitSecondNear = 4;
    f.focusLimitSecondFar = 5;
    f.focusLimitSecondMode = 2;
    f.kxMode = 1;
    // Seven is neither zero nor in the file's close row, so a loader that wrongly took this row
    // from the factory settings would be noticed.
    f.focusZoomClose.fill(7);
    return f;
}

// Gives each test a lens, distinct factory and working settings, and commands wired to a fake
// context. Tests that loop over cases build their own context, chooser and commands, so counts
// start from zero in each case.
class AdjustFileCommandsTest : public ::testing::Test {
public:
    void SetUp() override {
        LensBasicInfo lens = testsupport::fullLens();
        lens.modelName = "VX50";
        // Differs from the 0102 that fileFor() writes, so the save test can tell that the version
        // in a saved file is the lens's own.
        lens.main0FwVersion = "0305";
        LensBasicInfo::setShared(lens);
        LensAdjustData::factoryDefault().set(factorySettings());
        LensAdjustData edited;
        edited.focusZoomCenter.fill(-2);
        // A centre row of -2 does not occur in the test file, whose centre is 1..8, so settings
        // left alone and settings loaded cannot be confused.
        LensAdjustData::working().set(edited);
        auto owned = std::make_unique<ScriptedChooser>();
        // The commands take ownership of the chooser in the next line. This plain pointer is kept
        // to script it and is valid only as long as the commands live.
        chooser = owned.get();
        commands = AdjustFileCommands::make(contextOwner, std::move(owned));
    }

    std::string putFile(const std::string& name, const Elements& e) {
        const std::string path = folder.file(name);
        writeBytes(path, join(e));
        return path;
    }

    TempFolder folder;
    std::shared_ptr<FakeLensScreenContext> contextOwner = std::make_shared<FakeLensScreenContext>();
    // Members are initialized in declaration order, so the owner must stay above this reference,
    // which is bound to what it points to.
    FakeLensScreenContext& context = *contextOwner;
    ScriptedChooser* chooser = nullptr;
    std::unique_ptr<AdjustFileCommands> commands;
    LogCapture log;
};

TEST_F(AdjustFileCommandsTest, CancelEndsEitherCommandWithTheReturnRuleAndChangesNothing) {
    struct Case {
        ProcessingErrorType error;
        ApplicationState next;
        bool connected;
    };
    // The return rule in three rows: no error goes back to lensInfo, a lost lens to lensDisconnect
    // and a lost adapter to portReopen. Only the first leaves the view connected.
    for (const Case& c : {Case{ProcessingErrorType::none, ApplicationState::lensInfo, true},
                          Case{ProcessingErrorType::lensDisconnected, ApplicationState::lensDisconnect, false},
                          Case{ProcessingErrorType::adapterConnectError, ApplicationState::portReopen, false}}) {
        for (const bool open : {true, false}) {
            SCOPED_TRACE(std::to_string(raw(c.error)) + (open ? " open" : " save"));
            const auto ctxOwner = std::make_shared<FakeLensScreenContext>();
            FakeLensScreenContext& ctx = *ctxOwner;
            // The starting state does not count as a request, so the list checked below holds just
            // the one the command made.
            ctx.setRequested(ApplicationState::lensInfoReread);
            ctx.setProcessingErr(c.error);
            // Nothing is queued in this chooser, and an empty queue answers as Cancel.
            auto owned = std::make_unique<ScriptedChooser>();
            ScriptedChooser* script = owned.get();
            auto cmds = AdjustFileCommands::make(ctxOwner, std::move(owned));
            const LensAdjustData before = LensAdjustData::working().get();

            open ? cmds->openFile() : cmds->saveFile();

            // Cancel ends the loop at once; a second showing would mean it was treated as a
            // refusal.
            EXPECT_EQ(open ? script->openShowings : script->saveShowings, 1);
            EXPECT_TRUE(ctx.alerts().empty());
            EXPECT_EQ(ctx.requests(), std::vector<ApplicationState>{c.next});
            EXPECT_EQ(ctx.isConnectView(), c.connected);
            EXPECT_EQ(ctx.writePulses() + ctx.controlPulses(), 0);
            EXPECT_EQ(LensAdjustData::working().get(), before);
        }
    }
}

TEST_F(AdjustFileCommandsTest, LoadedFileBecomesTheWorkingSettingsAndTheTabIsTold) {
    Elements e = fileFor("VX50", "0999");  // another firmware version of the same model is fine
    const std::string path = putFile("mine.vxld", e);
    chooser->opens.push_back(chosenPath(path));
    // While the dialog is up the worker thread polls; nothing is requested before the loop ends.
    chooser->onShow = [&] { EXPECT_TRUE(context.requests().empty()); };

    commands->openFile();

    EXPECT_EQ(LensAdjustData::working().get(), valuesOf(e));
    EXPECT_TRUE(context.alerts().empty());
    // The order is part of the contract: the tab is told of the new settings first, then the
    // return rule runs and makes its request.
    EXPECT_EQ(context.events(), (std::vector<std::string>{"control pulse", "return rule", "request 5"}));
    EXPECT_EQ(chooser->openShowings, 1);
    EXPECT_TRUE(log.contains("[Main] open file : " + path));
}

TEST_F(AdjustFileCommandsTest, EachRefusedFileShowsItsAlertThenTheDialogAgain) {
    struct Case {
        const char* name;
        // A function and not a ready choice, so that each case writes its file only when its turn
        // comes. The fixture is passed in for putFile() and the folder.
        std::function<FileChoice(AdjustFileCommandsTest&)> choose;
        DialogId alert;
        bool reason;
        const char* logLine;  // nullptr: none of the command's own
    };
    const Case cases[] = {
        {"no location", [](auto&) { return FileChoice::chosen(QUrl()); }, DialogId::dialogLoadAdjustErrorFormat,
         false, "[Main] Load URL Error"},
        {"not a local file", [](auto&) { return FileChoice::chosen(QUrl("http://example.invalid/a.vxld")); },
         DialogId::dialogLoadAdjustErrorFormat, false, "[Main] Extension Error"},
        {"extension in capitals",
         [](auto& t) { return chosenPath(t.putFile("caps.VXLD", fileFor())); },
         DialogId::dialogLoadAdjustErrorFormat, false, "[Main] Extension Error"},
        {"no extension", [](auto& t) { return chosenPath(t.putFile("plain", fileFor())); },
         DialogId::dialogLoadAdjustErrorFormat, false, "[Main] Extension Error"},
        {"missing file", [](auto& t) { return chosenPath(t.folder.file("gone.vxld")); },
         DialogId::dialogLoadAdjustError, true, nullptr},
        {"not UTF-8",
         [](auto& t) {
             const std::string p = t.folder.file("bytes.vxld");
             // The bytes 0xFF and 0xFE occur in no valid UTF-8 text, so the file is refused as
             // unreadable even though its first element is right.
             writeBytes(p, "VXLAD,\xff\xfe");
             return chosenPath(p);
         },
         DialogId::dialogLoadAdjustError, true, nullptr},
        {"element missing",
         [](auto& t) {
             Elements e = fileFor();
             // Leaves 36 elements. The wrong count makes this a format error, while each remaining
             // value is still good.
             e.pop_back();
             return chosenPath(t.putFile("short.vxld", e));
         },
         DialogId::dialogLoadAdjustErrorFormat, false, nullptr},
        {"letters among the values",
         [](auto& t) {
             Elements e = fileFor();
             // Limiter 1 near is no longer a number, but the count is still 37, so the value alert
             // appears and not the format one.
             e[30] = "x";
             return chosenPath(t.putFile("value.vxld", e));
         },
         DialogId::dialogLoadAdjustErrorValue, false, nullptr},
        {"another lens model", [](auto& t) { return chosenPath(t.putFile("other.vxld", fileFor("VX85"))); },
         DialogId::dialogLoadAdjustErrorModel, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto ctxOwner = std::make_shared<FakeLensScreenContext>();
        FakeLensScreenContext& ctx = *ctxOwner;
        auto owned = std::make_unique<ScriptedChooser>();
        ScriptedChooser* script = owned.get();
        auto cmds = AdjustFileCommands::make(ctxOwner, std::move(owned));
        // One choice is queued. The second showing finds the queue empty and cancels, which is
        // what lets openFile() return after a refusal.
        script->opens.push_back(c.choose(*this));
        const LensAdjustData before = LensAdjustData::working().get();
        // The capture belongs to the fixture and lives through all cases, so lines from the case
        // before would spoil the counts below.
        log.clear();

        cmds->openFile();

        // Must be an ASSERT: front() below is undefined on an empty list.
        ASSERT_EQ(ctx.alertIds(), std::vector<DialogId>{c.alert});
        const RecordedAlert alert = ctx.alerts().front();
        // Only the two files that could not be read as text carry a reason. The other alerts speak
        // for themselves.
        EXPECT_EQ(alert.reason.has_value(), c.reason);
        if (c.reason) {
            EXPECT_FALSE(alert.reason->isEmpty());
        }
        EXPECT_EQ(script->openShowings, 2) << "the dialog comes again after the alert";
        EXPECT_EQ(LensAdjustData::working().get(), before) << "a refused file changes nothing";
        EXPECT_EQ(ctx.controlPulses(), 0);
        EXPECT_EQ(ctx.requests(), std::vector<ApplicationState>{ApplicationState::lensInfo});
        if (c.logLine) {
            EXPECT_EQ(log.count(c.logLine), 1u);
        }
        // Counts both messages together, so a case with a log line must not write the other one
        // too, and a case without one must write neither.
        EXPECT_EQ(log.count("[Main] Load URL Error") + log.count("[Main] Extension Error"), c.logLine ? 1u : 0u);
    }
}

TEST_F(AdjustFileCommandsTest, GroupsLeftAtZeroComeFromTheFactorySettings) {
    const LensAdjustData factory = factorySettings();
    struct Case {
        const char* name;
        std::function<void(Elements&)> edit;
        // Starts from the values of the unedited file and puts factory values over just one group,
        // so a loader that replaces more than that group fails.
        std::function<void(LensAdjustData&)> expect;  // applied to the file's values
    };
    const Case cases[] = {
        {"full-time manual level 0 takes flag and level, even with the flag on",
         [](Elements& e) { e[28] = "1", e[29] = "0"; },
         [&](LensAdjustData& d) {
             d.isFullTimeManualEnable = factory.isFullTimeManualEnable;
             d.fullTimeManual = factory.fullTimeManual;
         }},
        {"limiter 1 mode 0 takes limiter 1 only", [](Elements& e) { e[32] = "0"; },
         [&](LensAdjustData& d) {
             // Near 1, far 8 and mode 2 of the file become 3, 6 and 2. All three move together
             // although only the mode was zero.
             d.focusLimitFirstNear = factory.focusLimitFirstNear;
             d.focusLimitFirstFar = factory.focusLimitFirstFar;
             d.focusLimitFirstMode = factory.focusLimitFirstMode;
         }},
        {"limiter 2 mode 0 takes limiter 2 only", [](Elements& e) { e[35] = "0"; },
         [&](LensAdjustData& d) {
             // Here 2, 7 and 1 give way to 4, 5 and 2, while limiter 1 keeps the file's values.
             d.focusLimitSecondNear = factory.focusLimitSecondNear;
             d.focusLimitSecondFar = factory.focusLimitSecondFar;
             d.focusLimitSecondMode = factory.focusLimitSecondMode;
         }},
        {"KX mode 0", [](Elements& e) { e[36] = "0"; }, [&](LensAdjustData& d) { d.kxMode = factory.kxMode; }},
        {"zoom rows of zeros stay zeros",
         [](Elements& e) { std::fill(e.begin() + 4, e.begin() + 12, "0"); },
         [](LensAdjustData& d) { d.focusZoomClose.fill(0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Elements e = fileFor();
        c.edit(e);
        // Read from the unedited file on purpose: the zero written by the edit must not appear in
        // the expected settings unless the case puts it there.
        LensAdjustData expected = valuesOf(fileFor());
        c.expect(expected);
        chooser->opens.push_back(chosenPath(putFile("group.vxld", e)));
        // Calls the loading step directly, without the rest of openFile(); true means that a file
        // was accepted.
        EXPECT_TRUE(commands->loadAdjustDataFile());
        EXPECT_EQ(LensAdjustData::working().get(), expected);
    }
}

TEST_F(AdjustFileCommandsTest, ValuesOutsideTheLensRangesAreCorrectedBeforeTheyReachTheSettings) {
    LensBasicInfo lens = LensBasicInfo::shared();
    lens.focusMaximum = 10;
    lens.focusMinimum = -5;
    // The local lens is a copy, so the narrower range counts only once it is published again.
    LensBasicInfo::setShared(lens);
    // The close row -4..3 and the centre row 1..8 lie within -5..10, so the edits below and the
    // infinity row are all that can be corrected.
    Elements e = fileFor();
    e[4] = "11";   // above the maximum: the centre (10 + -5) / 2 = 2
    e[20] = "-6";  // below the minimum
    e[31] = "12";  // limiter 1 far beyond the divide count 10
    e[36] = "5";   // KX mode beyond 3
    chooser->opens.push_back(chosenPath(putFile("wide.vxld", e)));

    commands->openFile();

    LensAdjustData expected = valuesOf(fileFor());
    // Integer division drops the half: 5 / 2 is 2. A value too high and one too low both go to
    // this centre, not to the nearer end.
    expected.focusZoomClose[0] = 2;
    // Index 20 normally holds 10, which equals the maximum and would be kept; the -6 put there is
    // why the whole row changes.
    expected.focusZoomInfinite.fill(2);  // -6 and 11..17 are all outside -5..10
    // Twelve comes down to 9, one below the divide count.
    expected.focusLimitFirstFar = 9;
    // KX mode 5 falls back to 1 and is not clamped to 3.
    expected.kxMode = 1;
    EXPECT_EQ(LensAdjustData::working().get(), expected);
    EXPECT_TRUE(context.alerts().empty()) << "the user is not told";
}

TEST_F(AdjustFileCommandsTest, SaveWritesTheWorkingSettingsUnderTheNameWithTheExtension) {
    struct Case {
        const char* chosen;
        const char* written;
    };
    const Case cases[] = {
        {"plain", "plain.vxld"},
        {"kept.vxld", "kept.vxld"},
        {"caps.VXLD", "caps.VXLD.vxld"},
        {"notes.txt", "notes.txt.vxld"},
    };
    // The extension is matched with its case and is only ever added, never swapped: "caps.VXLD"
    // becomes "caps.VXLD.vxld", and "kept.vxld" stays as it is.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        const auto ctxOwner = std::make_shared<FakeLensScreenContext>();
        FakeLensScreenContext& ctx = *ctxOwner;
        auto owned = std::make_unique<ScriptedChooser>();
        ScriptedChooser* script = owned.get();
        auto cmds = AdjustFileCommands::make(ctxOwner, std::move(owned));
        script->saves.push_back(chosenPath(folder.file(c.chosen)));

        cmds->saveFile();

        EXPECT_TRUE(ctx.alerts().empty());
        EXPECT_EQ(ctx.events(), (std::vector<std::string>{"write pulse", "return rule", "request 5"}))
            << "the tab stores its controls once the dialog has closed";
        // The chosen name may exist only when it is also the written one. Building a std::string
        // makes this compare characters and not two pointers.
        EXPECT_EQ(std::filesystem::exists(folder.file(c.chosen)), std::string(c.chosen) == c.written);
        LensAdjustData back;
        std::string model;
        std::string version;
        std::optional<platform::Error> error;
        // Reads the file back with the real loader, so writer and reader are checked against each
        // other. It asserts because the values below mean nothing after a failed load.
        ASSERT_EQ(loadAdjustData(back, folder.file(c.written), model, version, error), FileAccessErrorType::noError);
        EXPECT_EQ(back, LensAdjustData::working().get());
        EXPECT_EQ(model, "VX50");
        EXPECT_EQ(version, "0305");
    }
}

TEST_F(AdjustFileCommandsTest, FailedSaveShowsItsReasonAndTheDialogAgain) {
    const std::string missing = folder.file("no-such-folder");
    struct Case {
        const char* name;
        FileChoice choice;
        std::string modelName;
        bool reason;
        // The write pulse comes after the location is checked and before the file is written. An
        // empty URL therefore gives none, while a missing folder or a bad model name still gives
        // one.
        int writePulses;
    };
    const Case cases[] = {
        {"folder missing", chosenPath(missing + "/x"), "VX50", true, 1},
        {"no location", FileChoice::chosen(QUrl()), "VX50", false, 0},
        {"model name not 4 bytes", chosenPath(folder.file("short")), "VX5", false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case sets the model name afresh, since the lens is shared between them. The last
        // one leaves "VX5" behind, which the next SetUp replaces.
        LensBasicInfo lens = LensBasicInfo::shared();
        lens.modelName = c.modelName;
        LensBasicInfo::setShared(lens);
        const auto ctxOwner = std::make_shared<FakeLensScreenContext>();
        FakeLensScreenContext& ctx = *ctxOwner;
        auto owned = std::make_unique<ScriptedChooser>();
        ScriptedChooser* script = owned.get();
        auto cmds = AdjustFileCommands::make(ctxOwner, std::move(owned));
        script->saves.push_back(c.choice);

        cmds->saveFile();

        ASSERT_EQ(ctx.alertIds(), std::vector<DialogId>{DialogId::dialogSaveAdjustError});
        const RecordedAlert alert = ctx.alerts().front();
        EXPECT_EQ(alert.reason.has_value(), c.reason);
        if (c.reason) {
            // The reason names the folder that is missing, so the user can see which path failed.
            EXPECT_TRUE(alert.reason->contains(QString::fromStdString(missing)));
        }
        // The refused choice and the Cancel that follows it make two showings.
        EXPECT_EQ(script->saveShowings, 2);
        EXPECT_EQ(ctx.writePulses(), c.writePulses);
        EXPECT_EQ(ctx.requests(), std::vector<ApplicationState>{ApplicationState::lensInfo});
    }
    // Looks for the name with its extension added, the one a save would have used: the model name
    // is refused without leaving a file behind.
    EXPECT_FALSE(std::filesystem::exists(folder.file("short.vxld")));
}

}  // namespace
}  // namespace varnix
