// The file commands end to end: the real library and frame, photos in a
// temporary folder that also holds HOME, the data home (the trash) and the
// profile. Keys go to the frame; questions are answered by a script, the
// folder picker by its hook.
#include "ActionRotateFlip.h"
#include "BrowseDlg.h"
#include "ChildBrowseView.h"
#include "ChildView.h"
#include "ChildViewHost.h"
#include "CommandIds.h"
#include "MainFrame.h"
#include "MessageBoxes.h"
#include "PixmendApp.h"
#include "Profile.h"
#include "AnswerBoxes.h"
#include "FileOperation.h"
#include "ScopedEnv.h"
#include "Soon.h"
#include "TestJpeg.h"
#include "UndoMan.h"
#include "WidgetMessageBoxes.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QElapsedTimer>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>
#include <tuple>

#include <sys/stat.h>

namespace {

// Converts a filesystem path to a QString through the path's narrow string, so the Qt-side checks
// and the std::filesystem side name the same file.
QString Q(const std::filesystem::path& p)
{
    return QString::fromStdString(p.string());
}

// Reads the whole file as raw bytes for byte-for-byte comparisons; a file that cannot be opened
// reads as an empty string.
std::string Read(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Members are built in declaration order, so the temporary folder exists before the environment
// variables point into it, and the app is built last and destroyed first, while those variables
// still hold.
class FileCommandsTest : public ::testing::Test {
protected:
    // HOME is the temporary root, the data home (where the trash lives, under data/Trash) and the
    // config home (the profile) are folders inside it. Photos is the browsed folder and dst the
    // usual target of copy and move.
    FileCommandsTest()
        : m_home("HOME", Q(m_tmp.path()))
        , m_data("XDG_DATA_HOME", Q(m_tmp / "data"))
        , m_config("XDG_CONFIG_HOME", Q(m_tmp / "config"))
    {
        std::filesystem::create_directories(m_tmp / "Photos");
        std::filesystem::create_directories(m_tmp / "dst");
        std::filesystem::create_directories(m_tmp / "data");
    }
    // The window must be active because Key sends its clicks to the frame's view widget.
    void SetUp() override
    {
        ASSERT_TRUE(m_app.InitInstance({}));
        m_frame = m_app.GetMainFrame();
        m_frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame));
        // The folder picker hook answers with m_picked; an empty m_picked makes it return false,
        // which the commands see as a cancelled picker.
        CPixmendApp::s_browseForFolderHook = [this](QString& folder, const QString&) {
            if (m_picked.isEmpty())
                return false;
            folder = m_picked;
            return true;
        };
    }
    // The hook is static and captures this, so it is cleared before the fixture goes away; the
    // profile is closed so the next test starts from its own config folder.
    void TearDown() override
    {
        CPixmendApp::s_browseForFolderHook = nullptr;
        CProfile::Close();
    }

    // Writes a 32x32 test JPEG, passing the name's length to the pattern maker, and creates the
    // parent folders first so nested folders such as Photos/2019 work. Returns the full path as a
    // QString.
    QString Photo(const std::string& name, const char* folder = "Photos")
    {
        const auto path = m_tmp / folder / name;
        std::filesystem::create_directories(path.parent_path());
        EXPECT_TRUE(testjpeg::WriteFile(path, testjpeg::Encode(testjpeg::MakePattern(32, 32, 3, unsigned(name.size())))));
        return Q(path);
    }
    QString Dir(const char* folder = "Photos") const { return Q(m_tmp / folder); }
    // Keys go to the view widget, so they take the same path as a user's key press through the
    // frame's actions.
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The idle update pass first, which enables the keys' actions.
        m_app.GetCommands().UpdateAll();
        QTest::keyClick(m_frame->GetViewWidget(), Qt::Key(key), modifiers);
    }
    // An empty string stands for no image loaded; the tables compare against "" for that case.
    QString OpenName() const
    {
        return m_app.m_image.IsLoaded() ? QFileInfo(m_app.m_image.GetPath()).fileName() : QString();
    }
    CBrowseDlg& List() { return m_app.GetBrowser()->GetBrowseDlg(); }
    // Names in the order GetSelectedEntries gives them; the tables rely on the focused entry
    // coming first.
    QStringList Selected()
    {
        QStringList names;
        for (const FileListEntry& e : List().GetSelectedEntries())
            names << e.name;
        return names;
    }
    // Adds one item to the selection without clearing the others.
    void Select(const QString& name) { List().SetSelected(List().FindName(name), true); }
    // A rotate/flip action on the undo history is enough to make the image count as modified.
    void Modify() { ASSERT_TRUE(m_app.m_image.GetUndoMan()->AddAction(new CActionRotateFlip(RotateParams{0, 2}))); }
    // False when nothing is loaded, so it can be checked after a close.
    bool Modified() { return m_app.m_image.IsLoaded() && m_app.m_image.GetUndoMan()->IsModified(); }
    // Looks in the freedesktop trash layout under the data home set up by the constructor.
    bool InTrash(const char* name) { return std::filesystem::exists(m_tmp / "data/Trash/files" / name); }

    testjpeg::TempDir m_tmp;
    CScopedEnv m_home, m_data, m_config;
    // Scripted message boxes: questions and messages record what was shown, while answer, answers
    // and yesNo decide the replies.
    CAnswerBoxes m_boxes;
    CPixmendApp m_app;
    CMainFrame* m_frame = nullptr;
    // Folder the picker hook returns; set it before each command that asks for a folder.
    QString m_picked;
};

TEST_F(FileCommandsTest, StepsThroughTheFolderWithTheKeys)
{
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"})
        Photo(name);
    // The last argument makes ChangeFolder open the folder's first image as well.
    m_app.ChangeFolder(Dir(), 1);
    EXPECT_EQ(OpenName(), "a.jpg");
    EXPECT_EQ(m_frame->windowTitle(), "Pixmend - [a.jpg]");
    Modify();
    m_app.UpdateTitle();
    EXPECT_EQ(m_frame->windowTitle(), "Pixmend - [a.jpg] *");
    // The history is cleared so the paging below does not stop at a save question.
    m_app.m_image.GetUndoMan()->ClearHistory();

    struct Step {
        int key;
        Qt::KeyboardModifiers modifiers;
        const char* open;
        // Shift+PageDown from b.jpg moves focus to c.jpg and keeps b.jpg selected, so the list
        // reads focused c.jpg, then b.jpg.
        QStringList selected; // focused first
        // The file is deleted on disk before the key, so F5 drops its item while the loaded image
        // stays open.
        const char* gone = nullptr; // removed behind the program's back first
    };
    // Trace of the vanished rows: c.jpg is removed and F5 leaves no selection, yet PageDown still
    // opens d.jpg, the file after c.jpg's old place. After d.jpg also goes, PageUp skips both gaps
    // and opens b.jpg.
    const Step steps[] = {
        {Qt::Key_PageDown, Qt::NoModifier, "b.jpg", {"b.jpg"}},
        {Qt::Key_PageDown, Qt::ShiftModifier, "c.jpg", {"c.jpg", "b.jpg"}},
        {Qt::Key_PageUp, Qt::ShiftModifier, "b.jpg", {"b.jpg", "c.jpg"}},
        {Qt::Key_F5, Qt::NoModifier, "b.jpg", {"b.jpg"}}, // the open photo's item is current again
        {Qt::Key_PageUp, Qt::NoModifier, "a.jpg", {"a.jpg"}},
        {Qt::Key_F5, Qt::NoModifier, "a.jpg", {"a.jpg"}},
        {Qt::Key_PageDown, Qt::NoModifier, "b.jpg", {"b.jpg"}},
        {Qt::Key_End, Qt::NoModifier, "e.jpg", {"e.jpg"}},
        {Qt::Key_PageDown, Qt::NoModifier, "e.jpg", {"e.jpg"}}, // the last: disabled
        {Qt::Key_PageUp, Qt::NoModifier, "d.jpg", {"d.jpg"}},
        {Qt::Key_Home, Qt::NoModifier, "a.jpg", {"a.jpg"}},
        {Qt::Key_PageUp, Qt::NoModifier, "a.jpg", {"a.jpg"}},
        // The open photo's file gone: stepping goes on from where it stood.
        {Qt::Key_PageDown, Qt::NoModifier, "b.jpg", {"b.jpg"}},
        {Qt::Key_PageDown, Qt::NoModifier, "c.jpg", {"c.jpg"}},
        {Qt::Key_F5, Qt::NoModifier, "c.jpg", {}, "c.jpg"},
        {Qt::Key_PageDown, Qt::NoModifier, "d.jpg", {"d.jpg"}},
        {Qt::Key_F5, Qt::NoModifier, "d.jpg", {}, "d.jpg"},
        {Qt::Key_PageUp, Qt::NoModifier, "b.jpg", {"b.jpg"}},
        {Qt::Key_Home, Qt::NoModifier, "a.jpg", {"a.jpg"}},
    };
    // The open photo's path reaches the profile at most once every few
    // seconds while paging (each write rewrites the whole file), and the
    // last one once the paging stops.
    const auto stored = [] {
        // Reads DefaultPath straight from the profile file, so only what has really been written
        // counts; an unreadable file gives an empty string.
        QFile file(CProfile::FilePath());
        const QRegularExpression line(QStringLiteral("^DefaultPath=(.*)$"), QRegularExpression::MultilineOption);
        return file.open(QIODevice::ReadOnly) ? line.match(QString::fromUtf8(file.readAll())).captured(1) : QString();
    };
    QElapsedTimer paging;
    paging.start();
    QStringList written;
    for (const Step& s : steps) {
        // The row index is the pointer distance from the start of the table, so a failure names
        // the row.
        SCOPED_TRACE(QStringLiteral("row %1").arg(&s - steps).toStdString());
        if (s.gone)
            std::filesystem::remove(m_tmp / "Photos" / s.gone);
        Key(s.key, s.modifiers);
        EXPECT_EQ(OpenName(), s.open) << s.key;
        EXPECT_EQ(Selected(), s.selected) << s.key;
        EXPECT_EQ(m_frame->windowTitle(), QStringLiteral("Pixmend - [%1]").arg(s.open));
        // The idle pass that stores the settings, and the write it asks for.
        m_app.OnIdle(0);
        CProfile::Flush();
        // Only changes of the stored value are recorded; on an empty list value(-1) gives an empty
        // QString, so the first non-empty value is always recorded.
        if (written.value(written.size() - 1) != stored())
            written << stored();
    }
    // Allows one write plus one per three seconds of paging; for example 7 seconds of paging allow
    // at most 3 distinct stored values.
    EXPECT_LE(written.size(), 1 + paging.elapsed() / 3000) << written.join(u' ').toStdString();
    // The setting in memory follows at once, while the file may lag behind, so the file is polled
    // until it matches.
    EXPECT_EQ(m_app.m_settings.DefaultPath, Dir() + "/a.jpg");
    EXPECT_SOON_EQ(stored(), Dir() + "/a.jpg");
}

TEST_F(FileCommandsTest, EveryCommandThatGivesUpAModifiedImageAsksFirst)
{
    Photo("a.jpg");
    Photo("b.jpg");
    Photo("x.jpg", "Other");
    std::filesystem::create_directories(m_tmp / "Photos/sub");
    const struct {
        const char* name;
        std::function<void()> run;
        // Defaults to one question; a command that never reaches the open image sets 0.
        qsizetype asks = 1; // only what reaches the image asks
    } commands[] = {
        {"open", [&] { m_app.GetCommands().Execute(ID_FILE_OPEN); }},
        {"close", [&] { m_app.GetCommands().Execute(ID_FILE_CLOSE); }},
        {"next", [&] { Key(Qt::Key_PageDown); }},
        {"first", [&] { Key(Qt::Key_Home); }},
        {"folder up", [&] { m_app.GetCommands().Execute(ID_FOLDER_UP); }},
        {"change folder", [&] { m_picked = Dir("Other"); m_app.GetCommands().Execute(ID_FOLDER_CHANGE); }},
        {"drop", [&] { m_frame->GetView()->Host().OpenDroppedFile(Dir("Other") + "/x.jpg"); }},
        {"move", [&] { m_picked = Dir("dst"); m_app.GetCommands().Execute(ID_FILE_MOVE_TO_FOLDER); }},
        {"move onto itself", [&] { m_picked = Dir(); m_app.GetCommands().Execute(ID_FILE_MOVE_TO_FOLDER); }, 0},
        {"move another folder", [&] { List().SetAllSelected(false); List().SetFocused(List().FindName("sub"));
             // Focusing the sub folder with nothing selected makes the move act on the folder, not
             // on a.jpg, so no save question comes up.
             m_picked = Dir("dst"); m_app.GetCommands().Execute(ID_FILE_MOVE_TO_FOLDER); }, 0},
    };
    for (const auto& c : commands) {
        // Reopens a.jpg each round, so every command starts from the same modified image in the
        // same folder.
        m_app.OpenImage(Dir() + "/a.jpg", 0);
        Modify();
        m_boxes.questions.clear();
        // Cancel must leave everything as it was: same image, still modified, same folder, file
        // still in place.
        m_boxes.answer = IMessageBoxes::Answer::Cancel;
        c.run();
        // QStringList(count, text) holds count copies of the save question, so a count of 0
        // expects no question at all.
        EXPECT_EQ(m_boxes.questions, QStringList(c.asks, "The image " + Dir() + "/a.jpg was modified.\nSave the image ?")) << c.name;
        EXPECT_EQ(OpenName(), "a.jpg") << c.name;
        EXPECT_TRUE(Modified()) << c.name;
        EXPECT_EQ(m_app.m_strCurrentFolder, Dir()) << c.name;
        EXPECT_TRUE(std::filesystem::exists(m_tmp / "Photos/a.jpg")) << c.name;
        // Clears the history so reopening a.jpg in the next round does not ask again.
        m_app.m_image.GetUndoMan()->ClearHistory();
    }

    // No: Change Folder asks once and opens the new folder's first image.
    Modify();
    // This part runs after the loop, so a.jpg is open again and freshly modified.
    m_boxes.questions.clear();
    m_boxes.answer = IMessageBoxes::Answer::No;
    m_picked = Dir("Other");
    m_app.GetCommands().Execute(ID_FOLDER_CHANGE);
    EXPECT_EQ(m_boxes.questions.size(), 1);
    EXPECT_EQ(OpenName(), "x.jpg");
    EXPECT_FALSE(Modified());
    // The path remembered for the next start follows the newly opened image.
    EXPECT_EQ(m_app.m_settings.DefaultPath, Dir("Other") + "/x.jpg");

    // No, then close: the edits are lost and no image is left.
    Modify();
    // The answer is still No from above, so the close asks once and drops the edits.
    m_app.GetCommands().Execute(ID_FILE_CLOSE);
    EXPECT_FALSE(m_app.m_image.IsLoaded());
    EXPECT_EQ(m_frame->windowTitle(), "Pixmend");
}

TEST_F(FileCommandsTest, AutoSaveSavesWithoutAsking)
{
    const QString a = Photo("a.jpg");
    m_app.OpenImage(a, 0);
    Modify();
    int saves = 0;
    // Replaces the real save; marking the undo history as saved is what makes the image count as
    // unmodified afterwards.
    m_app.m_saveImageHook = [&] {
        ++saves;
        m_app.m_image.GetUndoMan()->MarkSaved();
        return true;
    };
    // With AutoSave on, the close saves once through the hook and shows no question.
    m_app.m_operSave.GetSettings().AutoSave = 1;
    m_app.GetCommands().Execute(ID_FILE_CLOSE);
    EXPECT_EQ(saves, 1);
    EXPECT_TRUE(m_boxes.questions.isEmpty());
    EXPECT_FALSE(m_app.m_image.IsLoaded());

    // Without it, a failed save keeps the image open and modified.
    m_app.m_operSave.GetSettings().AutoSave = 0;
    m_app.OpenImage(a, 0);
    Modify();
    // Save fails; answering Yes then keeps the image open and modified.
    m_app.m_saveImageHook = [] { return false; };
    m_boxes.answer = IMessageBoxes::Answer::Yes;
    m_app.GetCommands().Execute(ID_FILE_CLOSE);
    EXPECT_EQ(m_boxes.questions.size(), 1);
    EXPECT_TRUE(Modified());
}

TEST_F(FileCommandsTest, SaveAsOntoAnExistingFileAsksFirst)
{
    const QString a = Photo("a.jpg");
    QString b = Photo("bb.jpg");
    const std::string before = Read(m_tmp / "Photos/bb.jpg");
    m_app.OpenImage(a, 0);
    Modify();
    // The dialog is answered with the existing file's name.
    QTimer poll;
    // Polls for the modal file dialog and fills in the existing file's full path once the dialog
    // has proposed its own name.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        auto* edit = dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
        // The dialog proposes its free name once it has listed the folder;
        // the answer comes after that.
        if (!edit || !edit->text().endsWith("_copy.jpg"))
            return;
        poll.stop();
        edit->setText(b);
        // Accepting through the dialog itself goes the same way as a user pressing Save.
        static_cast<QDialog*>(dialog)->accept();
    });
    // Compared in the No round, where the save does not go ahead.
    const QString savedBefore = m_app.m_settings.DefaultPathSave;
    for (const bool yes : {false, true}) {
        // yesNo answers the replace question: false in the first round, true in the second.
        m_boxes.yesNo = yes;
        m_boxes.questions.clear();
        poll.start(20);
        m_app.GetCommands().Execute(ID_FILE_SAVE_AS);
        EXPECT_EQ(m_boxes.questions.value(0), "The file " + b + " already exists.\nDo you want to replace it?");
        // The folder is remembered only for a save that goes ahead.
        EXPECT_EQ(m_app.m_settings.DefaultPathSave, yes ? Dir() + "/" : savedBefore);
        // No leaves the file byte for byte; Yes writes the edited image over it.
        EXPECT_EQ(Read(m_tmp / "Photos/bb.jpg") == before, !yes);
    }
    // The next start opens the photo under its new name.
    EXPECT_SOON_EQ(QSettings(CProfile::FilePath(), QSettings::IniFormat).value("View/DefaultPath").toString(), b);
    // Saved into another folder: Next and Previous go on from the photo it came from.
    b = Dir("dst") + "/elsewhere.jpg";
    // The dialog is answered with the path in dst this time.
    poll.start(20);
    m_app.GetCommands().Execute(ID_FILE_SAVE_AS);
    // The list still holds a.jpg and bb.jpg, and Previous from bb.jpg's place opens a.jpg even
    // though the image now lives in dst.
    EXPECT_TRUE(m_app.GetCommands().Execute(ID_FILE_PREV_IMAGE));
    EXPECT_EQ(OpenName(), "a.jpg");
}

TEST_F(FileCommandsTest, UpOneLevelSelectsTheFolderLeft)
{
    Photo("in2019.jpg", "Photos/2019");
    Photo("top.jpg");
    // Opens in2019.jpg inside the subfolder, so Up has a parent to go to.
    m_app.ChangeFolder(Dir("Photos/2019"), 1);
    EXPECT_EQ(OpenName(), "in2019.jpg");
    EXPECT_TRUE(m_app.GetCommands().Query(ID_FOLDER_UP).m_bEnabled);
    // Backspace goes up one level, which closes the image.
    Key(Qt::Key_Backspace);
    EXPECT_EQ(m_app.m_strCurrentFolder, Dir());
    EXPECT_FALSE(m_app.m_image.IsLoaded());
    EXPECT_EQ(m_frame->windowTitle(), "Pixmend");
    ASSERT_EQ(List().GetItemCount(), 2);
    EXPECT_EQ(List().GetNameAt(0), "2019"); // folders first
    // Index -1 reads the item left current, here the folder just left.
    EXPECT_EQ(List().GetNameAt(-1), "2019");

    // From the root there is no parent, so Up is disabled.
    m_app.ChangeFolder("/", 0);
    EXPECT_FALSE(m_app.GetCommands().Query(ID_FOLDER_UP).m_bEnabled);
}

TEST_F(FileCommandsTest, DeletingOpensTheNearestRemainingFile)
{
    struct Case {
        QStringList files;
        const char* open;
        QStringList alsoSelected;
        // An empty string means that after the delete no image is open and the title is bare.
        const char* opensAfter; // "" for none
    };
    const Case cases[] = {
        {{"a.jpg", "b.jpg", "c.jpg"}, "b.jpg", {}, "c.jpg"},
        {{"a.jpg", "b.jpg", "c.jpg"}, "c.jpg", {}, "b.jpg"},           // the last: the previous one
        {{"a.jpg"}, "a.jpg", {}, ""},                                   // the only file
        {{"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"}, "a.jpg", {"b.jpg"}, "c.jpg"},
        {{"a.jpg", "b.jpg", "c.jpg"}, "c.jpg", {"b.jpg"}, "a.jpg"},
        {{"IMG.jpg", "img.JPG", "z.jpg"}, "IMG.jpg", {"img.JPG"}, "z.jpg"}, // names are exact
    };
    for (const Case& c : cases) {
        // Each case starts from empty Photos and trash folders; a.jpg left in the trash by an
        // earlier case would otherwise make InTrash pass without this case's delete.
        std::filesystem::remove_all(m_tmp / "Photos");
        std::filesystem::remove_all(m_tmp / "data/Trash");
        for (const QString& f : c.files)
            Photo(f.toStdString());
        // Selection order matters: opening sets the focus first, and the extra files are then
        // added to the selection.
        m_app.OpenImage(Dir() + "/" + c.open, 0);
        for (const QString& f : c.alsoSelected)
            Select(f);
        m_boxes.questions.clear();
        // The default answers go ahead, and one trash question covers all selected files.
        Key(Qt::Key_Delete);
        ASSERT_EQ(m_boxes.questions.size(), 1);
        EXPECT_EQ(OpenName(), c.opensAfter) << c.open;
        const QStringList removed = QStringList(c.alsoSelected) << c.open;
        for (const QString& gone : removed) {
            EXPECT_FALSE(QFile::exists(Dir() + "/" + gone)) << gone.toStdString();
            EXPECT_TRUE(InTrash(gone.toUtf8().constData())) << gone.toStdString();
        }
        // Every selected file leaves the list, for example 5 files minus b.jpg minus a.jpg leave
        // 3.
        EXPECT_EQ(List().GetItemCount(), c.files.size() - c.alsoSelected.size() - 1);
        if (*c.opensAfter) {
            EXPECT_EQ(List().GetNameAt(-1), c.opensAfter);
            EXPECT_EQ(m_frame->windowTitle(), QStringLiteral("Pixmend - [%1]").arg(c.opensAfter));
        } else {
            EXPECT_EQ(m_frame->windowTitle(), "Pixmend");
        }
    }
    // No case may produce an error message.
    EXPECT_TRUE(m_boxes.messages.isEmpty()) << m_boxes.messages.join("|").toStdString();
}

TEST_F(FileCommandsTest, AFileRemovedBehindTheProgramsBack)
{
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
        Photo(name);
    m_app.ChangeFolder(Dir(), 1);
    // Deleted on disk only, so the list still shows b.jpg.
    std::filesystem::remove(m_tmp / "Photos/b.jpg");
    // PageDown to the vanished b.jpg fails: no image is loaded, yet b.jpg's item is the current
    // one.
    Key(Qt::Key_PageDown);
    EXPECT_FALSE(m_app.m_image.IsLoaded());
    EXPECT_EQ(m_frame->windowTitle(), "Pixmend");
    EXPECT_EQ(List().GetNameAt(-1), "b.jpg");
    // Stepping goes on from b.jpg's item to c.jpg.
    Key(Qt::Key_PageDown);
    EXPECT_EQ(OpenName(), "c.jpg");

    // Moving a vanished selected file is reported; the rest goes.
    Select("b.jpg");
    m_picked = Dir("dst");
    m_app.GetCommands().Execute(ID_FILE_MOVE_TO_FOLDER);
    // One message for the missing b.jpg; c.jpg is moved anyway, the nearest remaining a.jpg opens,
    // and b.jpg's item is dropped too.
    EXPECT_EQ(m_boxes.messages.size(), 1);
    EXPECT_TRUE(std::filesystem::exists(m_tmp / "dst/c.jpg"));
    EXPECT_EQ(OpenName(), "a.jpg");
    EXPECT_EQ(List().GetItemCount(), 1);

    // The open photo's item dropped with another file's: Next goes on from its place.
    for (const char* name : {"b.jpg", "c.jpg", "d.jpg"})
        Photo(name);
    m_app.OpenImage(Dir() + "/b.jpg", 0);
    // The open image's file vanishes, while d.jpg is still there to be trashed.
    std::filesystem::remove(m_tmp / "Photos/b.jpg");
    Select("d.jpg");
    Key(Qt::Key_Delete);
    // Photos held a, b, c and d; trashing d.jpg and dropping the vanished b.jpg leave a.jpg and
    // c.jpg.
    EXPECT_EQ(List().GetItemCount(), 2);
    // The loaded image stays open even though its item is gone.
    EXPECT_EQ(OpenName(), "b.jpg");
    Key(Qt::Key_PageDown);
    EXPECT_EQ(OpenName(), "c.jpg");
}

TEST_F(FileCommandsTest, ATrashThatCannotTakeTheFileKeepsFileAndImage)
{
    Photo("a.jpg");
    Photo("b.jpg");
    std::ofstream(m_tmp / "plain") << "x";
    // The data home is a plain file, so no trash folder can be made under it.
    CScopedEnv data("XDG_DATA_HOME", Q(m_tmp / "plain"));
    m_app.OpenImage(Dir() + "/a.jpg", 0);
    Key(Qt::Key_Delete);
    ASSERT_EQ(m_boxes.messages.size(), 1);
    // The one error message names the file that stayed.
    EXPECT_TRUE(m_boxes.messages[0].contains(Dir() + "/a.jpg"));
    EXPECT_TRUE(QFile::exists(Dir() + "/a.jpg"));
    EXPECT_EQ(OpenName(), "a.jpg");
}

TEST_F(FileCommandsTest, ShiftDeleteRemovesForGoodAfterYes)
{
    Photo("a.jpg");
    Photo("b.jpg");
    m_app.OpenImage(Dir() + "/a.jpg", 0);
    // yesNo false: the permanent-delete question is answered No.
    m_boxes.yesNo = false;
    Key(Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_EQ(m_boxes.questions.value(0),
              "Delete the file " + Dir() + "/a.jpg permanently?\nIt cannot be brought back.");
    EXPECT_TRUE(QFile::exists(Dir() + "/a.jpg"));
    EXPECT_EQ(OpenName(), "a.jpg");
    m_boxes.yesNo = true;
    Key(Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_FALSE(QFile::exists(Dir() + "/a.jpg"));
    // Yes removes the file outright, without passing through the trash, and the next file opens.
    EXPECT_FALSE(InTrash("a.jpg"));
    EXPECT_EQ(OpenName(), "b.jpg");
}

TEST_F(FileCommandsTest, CopyKeepsTheImageOpenMoveOpensTheNext)
{
    Photo("a.jpg");
    Photo("b.jpg");
    m_app.OpenImage(Dir() + "/a.jpg", 0);
    m_picked = Dir("dst");
    EXPECT_TRUE(m_app.GetCommands().Execute(ID_FILE_COPY_TO_FOLDER));
    // The copy is byte-identical to the source, and the source stays open.
    EXPECT_EQ(Read(m_tmp / "dst/a.jpg"), Read(m_tmp / "Photos/a.jpg"));
    EXPECT_EQ(OpenName(), "a.jpg");
    // The target folder is remembered as the save folder, with a trailing slash.
    EXPECT_EQ(m_app.m_settings.DefaultPathSave, Dir("dst") + "/");

    // The name is taken there: No keeps both files as they are.
    std::ofstream(m_tmp / "dst/a.jpg", std::ios::trunc) << "other";
    const std::string before = Read(m_tmp / "Photos/a.jpg");
    // answer, not yesNo, replies to the replace question here.
    m_boxes.answer = IMessageBoxes::Answer::No;
    m_app.GetCommands().Execute(ID_FILE_MOVE_TO_FOLDER);
    EXPECT_EQ(Read(m_tmp / "dst/a.jpg"), "other");
    EXPECT_EQ(Read(m_tmp / "Photos/a.jpg"), before);
    EXPECT_EQ(OpenName(), "a.jpg");

    m_boxes.answer = IMessageBoxes::Answer::Yes;
    m_app.GetCommands().Execute(ID_FILE_MOVE_TO_FOLDER);
    EXPECT_EQ(Read(m_tmp / "dst/a.jpg"), before);
    EXPECT_FALSE(QFile::exists(Dir() + "/a.jpg"));
    EXPECT_EQ(OpenName(), "b.jpg");
    // Only b.jpg is left in the list after the move.
    EXPECT_EQ(List().GetItemCount(), 1);
}

TEST_F(FileCommandsTest, SelectedFoldersGoWholeAndNothingIsReplacedWithoutYes)
{
    Photo("a.jpg");
    Photo("in.jpg", "Photos/sub");
    Photo("d.jpg", "Photos/sub/deep");
    Photo("f.jpg", "Photos/sub2");
    // A name that is no UTF-8 (Latin-1, as old cameras write them) goes too.
    std::ofstream(m_tmp / "Photos/sub/\xe9t\xe9.jpg") << "latin-1";
    // The last argument 0 opens no image, so only the list is involved.
    m_app.ChangeFolder(Dir(), 0);
    // Only the folder `name` selected and focused, no image open.
    const auto selectOnly = [&](const QString& name) {
        // Closing first keeps an open image out of the commands that follow.
        m_app.GetCommands().Execute(ID_FILE_CLOSE);
        List().SetAllSelected(false);
        List().SetFocused(List().FindName(name));
        Select(name);
        m_boxes.questions.clear();
        m_boxes.messages.clear();
    };
    const std::string in = Read(m_tmp / "Photos/sub/in.jpg");

    selectOnly("sub");
    m_picked = Dir("dst");
    EXPECT_TRUE(m_app.GetCommands().Execute(ID_FILE_COPY_TO_FOLDER));
    EXPECT_EQ(Read(m_tmp / "dst/sub/in.jpg"), in);
    EXPECT_EQ(Read(m_tmp / "dst/sub/deep/d.jpg"), Read(m_tmp / "Photos/sub/deep/d.jpg"));
    EXPECT_EQ(Read(m_tmp / "dst/sub/\xe9t\xe9.jpg"), "latin-1");
    // Removed so that the next copy clashes on in.jpg and d.jpg only.
    std::filesystem::remove(m_tmp / "dst/sub/\xe9t\xe9.jpg");
    EXPECT_TRUE(m_boxes.questions.isEmpty());

    // Again: each clashing file is asked about; No keeps it.
    std::ofstream(m_tmp / "dst/sub/in.jpg", std::ios::trunc) << "other";
    std::ofstream(m_tmp / "dst/sub/deep/d.jpg", std::ios::trunc) << "other";
    // Answers are taken in the order asked: d.jpg in the deeper folder is asked first and gets No,
    // in.jpg gets Yes.
    m_boxes.answers = {IMessageBoxes::Answer::No, IMessageBoxes::Answer::Yes};
    m_app.GetCommands().Execute(ID_FILE_COPY_TO_FOLDER);
    EXPECT_EQ(m_boxes.questions, (QStringList{OverwriteQuestionText(Dir("dst") + "/sub/deep/d.jpg"),
                                              OverwriteQuestionText(Dir("dst") + "/sub/in.jpg")}));
    EXPECT_EQ(Read(m_tmp / "dst/sub/deep/d.jpg"), "other");
    // Yes wrote the source back over the clashing bytes.
    EXPECT_EQ(Read(m_tmp / "dst/sub/in.jpg"), in);

    // Never into itself.
    m_picked = Dir("Photos/sub/deep");
    m_app.GetCommands().Execute(ID_FILE_MOVE_TO_FOLDER);
    EXPECT_EQ(m_boxes.messages.value(0), "The folder " + Dir() + "/sub cannot be moved into itself.");
    EXPECT_EQ(Read(m_tmp / "Photos/sub/in.jpg"), in);
    // Nothing is moved, not even partly.
    EXPECT_FALSE(std::filesystem::exists(m_tmp / "Photos/sub/deep/sub"));

    // Del: the folder goes to the trash whole.
    selectOnly("sub");
    m_boxes.yesNo = true;
    Key(Qt::Key_Delete);
    EXPECT_EQ(m_boxes.questions.value(0), "Move the folder " + Dir() + "/sub and everything in it to the trash?");
    EXPECT_FALSE(std::filesystem::exists(m_tmp / "Photos/sub"));
    EXPECT_EQ(Read(m_tmp / "data/Trash/files/sub/in.jpg"), in);
    EXPECT_EQ(List().FindName("sub"), -1);

    // Move takes the folder whole.
    selectOnly("sub2");
    m_picked = Dir("dst");
    m_app.GetCommands().Execute(ID_FILE_MOVE_TO_FOLDER);
    EXPECT_TRUE(std::filesystem::exists(m_tmp / "dst/sub2/f.jpg"));
    EXPECT_FALSE(std::filesystem::exists(m_tmp / "Photos/sub2"));

    // Shift+Del names the folder; No keeps it, Yes removes it for good.
    std::filesystem::create_directories(m_tmp / "Photos/gone/inner");
    // Refreshes the list so the new folder appears in it.
    m_app.GetBrowser()->ShowFolder(Dir(), 2);
    selectOnly("gone");
    m_boxes.yesNo = false;
    Key(Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_EQ(m_boxes.questions.value(0), "Delete the folder " + Dir()
                                              + "/gone and everything in it permanently?\nIt cannot be brought back.");
    EXPECT_TRUE(std::filesystem::exists(m_tmp / "Photos/gone/inner"));
    m_boxes.yesNo = true;
    // Selects the folder again and clears the recorded questions before the Yes round.
    selectOnly("gone");
    Key(Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_FALSE(std::filesystem::exists(m_tmp / "Photos/gone"));
    EXPECT_FALSE(InTrash("gone"));
    EXPECT_TRUE(std::filesystem::exists(m_tmp / "Photos/a.jpg"));

    // The open photo lies in the folder that goes: a move takes it along, a
    // delete closes it and opens the photo beside the folder.
    for (const bool move : {true, false}) {
        // Opens x.jpg inside album and then shows Photos without opening anything, so album holds
        // the open, modified image.
        m_app.OpenImage(Photo("x.jpg", "Photos/album"), 0);
        m_app.ChangeFolder(Dir(), 0);
        List().SetAllSelected(false);
        List().SetFocused(List().FindName("album"));
        Select("album");
        Modify();
        m_boxes.answer = IMessageBoxes::Answer::Yes; // asked, as the folder's question does not name it
        if (move)
            m_app.GetCommands().Execute(ID_FILE_MOVE_TO_FOLDER);
        else
            Key(Qt::Key_Delete, Qt::ShiftModifier);
        // The save question is counted by its text: once for the move and twice for the permanent
        // delete.
        EXPECT_EQ(m_boxes.questions.count("The image " + Dir() + "/album/x.jpg was modified.\nSave the image ?"), move ? 1 : 2);
        // The folder that went is dropped from the folder history.
        EXPECT_FALSE(List().GetFolderHistory().contains(Dir("Photos/album")));
        // A move follows the image into dst; a delete opens a.jpg, the photo beside the folder.
        EXPECT_EQ(m_app.m_image.GetPath().toStdString(), (move ? Dir("dst") + "/album/x.jpg" : Dir() + "/a.jpg").toStdString());
        EXPECT_EQ(m_frame->windowTitle().toStdString(), move ? "Pixmend - [x.jpg]" : "Pixmend - [a.jpg]");
    }
}

TEST_F(FileCommandsTest, TitleAndCommandsFollowEveryOpen)
{
    // A photo named just "*", so its title contains "[*]".
    const QString star = Photo("*");
    Photo("b.jpg");
    m_app.OpenImage(star, 0);
    // The name as it is: "[*]" is no modified mark.
    EXPECT_EQ(m_frame->windowHandle()->title(), "Pixmend - [*]");
    m_app.GetCommands().Execute(ID_FILE_CLOSE);
    QAction* save = m_app.GetCommands().Action(ID_FILE_SAVE);
    EXPECT_FALSE(save->isEnabled());
    // The browser's open (the focus timer) enables the image's commands at once.
    List().SetFocused(List().FindName("b.jpg"));
    // Fires the focus timer at once instead of waiting for it.
    List().OnTimer();
    EXPECT_EQ(OpenName(), "b.jpg");
    EXPECT_TRUE(save->isEnabled());
    EXPECT_TRUE(m_frame->GetZoomCombo()->isEnabled());
    // A failed open disables them again.
    std::filesystem::remove(m_tmp / "Photos/b.jpg");
    // The file is gone, so this open fails.
    m_app.OpenImage(Dir() + "/b.jpg", 1);
    EXPECT_FALSE(save->isEnabled());
    EXPECT_FALSE(m_frame->GetZoomCombo()->isEnabled());
}

// The failure box of a copy run over two pipes and a photo: Skip All
// answers the failure after it, Cancel and Esc stop the run before the
// photo, Enter skips one.
TEST(FailureBoxTest, ItsButtonsSkipOrStopTheRun)
{
    // Two named pipes come before the photo, and each one can raise a failure box during the copy.
    const testjpeg::TempDir tmp;
    ::mkfifo((tmp / "p1.jpg").c_str(), 0644), ::mkfifo((tmp / "p2.jpg").c_str(), 0644);
    std::ofstream(tmp / "a.jpg") << "photo";
    std::filesystem::create_directory(tmp / "dst");
    CScopedEnv interactive("PIXMEND_NONINTERACTIVE", QString());
    CWidgetMessageBoxes widgets;
    // Real widget boxes replace the scripted ones; the previous ones are put back at the end.
    IMessageBoxes* previous = SetMessageBoxes(&widgets);
    // The button clicked or the key pressed, the boxes shown, whether the photo was copied.
    for (const auto& [button, key, boxes, copied] : {std::tuple{"Skip All", 0, 1, true}, {"Cancel", 0, 1, false},
                                                     {"", int(Qt::Key_Escape), 1, false}, {"", int(Qt::Key_Return), 2, true}}) {
        int shown = 0;
        QTimer poll;
        // Clicks the button whose text, without its & mnemonic marker, matches the row, or presses
        // the row's key; a row has either a button or a key.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            ++shown;
            for (QAbstractButton* b : box->buttons())
                if (b->text().remove('&') == button)
                    b->click();
            if (key)
                QTest::keyClick(box, Qt::Key(key));
        });
        poll.start(10);
        const QStringList files = {Q(tmp / "p1.jpg"), Q(tmp / "p2.jpg"), Q(tmp / "a.jpg")};
        // Enter skips only the first pipe, so the second pipe shows a second box before the photo
        // is copied.
        const FileOperationResult r = RunFileOperation(FileOperationCode::Copy, files, true, Q(tmp / "dst"));
        EXPECT_EQ(shown, boxes) << button << key;
        EXPECT_EQ(r.aborted, !copied);
        // remove returns true only if the copy exists, and it also cleans up for the next row.
        EXPECT_EQ(std::filesystem::remove(tmp / "dst/a.jpg"), copied);
    }
    SetMessageBoxes(previous);
}

TEST_F(FileCommandsTest, ShiftDeleteQuestionScreenshot)
{
    Photo("a.jpg");
    m_app.OpenImage(Dir() + "/a.jpg", 0);
    CWidgetMessageBoxes widgets;
    // The check needs shown boxes; without them the test is skipped.
    if (!widgets.IsInteractive())
        GTEST_SKIP() << "message boxes are not shown in this environment";
    // A picture left by an earlier run proves nothing.
    const QString shot = QStringLiteral(PIXMEND_ARTIFACTS_DIR "/delete-prompt.png");
    QFile::remove(shot);
    ASSERT_FALSE(QFile::exists(shot));
    SetMessageBoxes(&widgets);
    QString text;
    bool defaultNo = false;
    bool saved = false;
    QSize boxSize;
    QTimer poll;
    // Once the box is visible, records its text and its default button, saves a picture of it and
    // answers No.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        poll.stop();
        text = box->text();
        defaultNo = box->defaultButton() == box->button(QMessageBox::No);
        QDir().mkpath(PIXMEND_ARTIFACTS_DIR);
        // The size in device pixels, which is the size grab's picture is compared with.
        boxSize = box->size() * box->devicePixelRatio();
        saved = box->grab().save(shot);
        box->button(QMessageBox::No)->click();
    });
    poll.start(20);
    m_app.GetCommands().Execute(ID_FILE_DELETE_CURRENT);
    // The scripted boxes are set back before the checks, so a failed check leaves the fixture as
    // it was.
    SetMessageBoxes(&m_boxes);
    EXPECT_EQ(text, "Delete the file " + Dir() + "/a.jpg permanently?\nIt cannot be brought back.");
    EXPECT_TRUE(defaultNo);
    EXPECT_TRUE(QFile::exists(Dir() + "/a.jpg"));
    EXPECT_TRUE(saved);
    const QImage picture(shot);
    EXPECT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), boxSize);
}

} // namespace

namespace {

TEST_F(FileCommandsTest, TheListKeepsFoldersFirstAndFollowsTheDisk)
{
    Photo("b.jpg");
    Photo("A.jpg");
    Photo("in.jpg", "Photos/zsub");
    std::ofstream(m_tmp / "Photos/notes.txt") << "x";
    // Dated two days back, so b.jpg is the oldest of the photos.
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(48);
    std::filesystem::last_write_time(m_tmp / "Photos/b.jpg", old);
    const auto names = [&] {
        QStringList n;
        for (int i = 0; i < List().GetItemCount(); ++i)
            n << List().GetNameAt(i);
        return n;
    };

    m_app.ChangeFolder(Dir(), 0);
    // Folders come first and notes.txt is not listed.
    EXPECT_EQ(names(), (QStringList{"zsub", "A.jpg", "b.jpg"}));
    // With SortType 1 the older b.jpg comes before A.jpg, as the next check shows.
    m_app.m_settings.SortType = 1;
    m_app.GetBrowser()->Resort();
    EXPECT_EQ(names(), (QStringList{"zsub", "b.jpg", "A.jpg"}));

    // The open image stays the current item through a refresh that adds a
    // file before it and one that drops a vanished file.
    m_app.OpenImage(Dir() + "/A.jpg", 1);
    Photo("c_copy.jpg");
    // Made older still, so the refresh adds it before the open A.jpg.
    std::filesystem::last_write_time(m_tmp / "Photos/c_copy.jpg", old - std::chrono::hours(1));
    // The refresh calls pass a different number each time.
    m_app.GetBrowser()->ShowFolder(Dir(), 2);
    EXPECT_EQ(names(), (QStringList{"zsub", "c_copy.jpg", "b.jpg", "A.jpg"}));
    EXPECT_EQ(List().GetNameAt(-1), "A.jpg");
    std::filesystem::remove(m_tmp / "Photos/b.jpg");
    m_app.GetBrowser()->ShowFolder(Dir(), 3);
    EXPECT_EQ(names(), (QStringList{"zsub", "c_copy.jpg", "A.jpg"}));
    EXPECT_EQ(List().GetNameAt(-1), "A.jpg");

    // The focused item first, then the other selected ones in list order.
    Select("zsub");
    Select("c_copy.jpg");
    // A.jpg is focused as the open image and comes first; zsub and c_copy.jpg follow in list
    // order.
    EXPECT_EQ(Selected(), (QStringList{"A.jpg", "zsub", "c_copy.jpg"}));
    // A selected folder goes with the files, whole.
    m_boxes.yesNo = true;
    m_app.GetCommands().Execute(ID_FILE_DELETE);
    // The question lists the entries in the same order, with folders marked by a trailing slash.
    EXPECT_EQ(m_boxes.questions.value(0), "Move these 3 files and folders to the trash?\n\nA.jpg\nzsub/\nc_copy.jpg");
    EXPECT_TRUE(InTrash("zsub/in.jpg"));
    // Only the photos and the folder were listed, so the list ends up empty.
    EXPECT_EQ(names(), QStringList{});
    EXPECT_FALSE(m_app.m_image.IsLoaded());
}

TEST(FileCommandsNoBrowserTest, TheHiddenBrowserStillStepsThroughTheFolder)
{
    testjpeg::TempDir tmp;
    // Only the config home is redirected here; this test uses no fixture.
    CScopedEnv config("XDG_CONFIG_HOME", Q(tmp / "config"));
    CAnswerBoxes boxes;
    for (const char* name : {"a.jpg", "b.jpg"})
        ASSERT_TRUE(testjpeg::WriteFile(tmp / name, testjpeg::Encode(testjpeg::MakePattern(16, 16))));
    CPixmendApp app;
    // -nb starts with the browser hidden, but it is still built and lists the folder.
    ASSERT_TRUE(app.InitInstance({"-nb", Q(tmp / "a.jpg")}));
    ASSERT_NE(app.GetBrowser(), nullptr);
    EXPECT_FALSE(app.GetBrowser()->isVisible());
    EXPECT_EQ(app.GetBrowser()->GetItemCount(), 2);
    EXPECT_TRUE(app.GetCommands().Execute(ID_FILE_NEXT_IMAGE));
    EXPECT_EQ(app.m_image.GetPath(), Q(tmp / "b.jpg"));
    // Closes the profile, as the fixture's TearDown does.
    CProfile::Close();
}

} // namespace
