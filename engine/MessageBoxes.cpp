// The installed message boxes; a silent stand-in until the program sets one.
#include "MessageBoxes.h"

namespace {

// Each call does nothing, and ProcessEventsOnce reports false, so a run using this window is never
// cancelled.
class CSilentProgressWindow final : public IProgressWindow {
public:
    void SetTitle(const QString&) override {}
    void SetRange(int, int) override {}
    void SetPosition(int) override {}
    void PlaceClearOf(const QRect&) override {}
    void Show() override {}
    bool ProcessEventsOnce() override { return false; }
};

// Only the four pure members are answered here; a question gets false, a save error Skip, and
// progress true so an edit keeps running.
class CSilentMessageBoxes final : public IMessageBoxes {
public:
    void ShowMessage(const QString&) override {}
    bool AskQuestion(const QString&) override { return false; }
    SaveErrorChoice AskSaveError(const QString&, const QString&) override { return SaveErrorChoice::Skip; }
    bool ReportProgress(int) override { return true; }
};

CSilentMessageBoxes g_silent;
// Null while the program has installed nothing; the pointer is not owned, so the installer keeps
// the object alive while set.
IMessageBoxes* g_current = nullptr;

} // namespace

IMessageBoxes& MessageBoxes()
{
    return g_current ? *g_current : g_silent;
}

IMessageBoxes* SetMessageBoxes(IMessageBoxes* boxes)
{
    // Handing back the previous one lets a caller put it back with a second call.
    IMessageBoxes* previous = g_current;
    g_current = boxes;
    return previous;
}

QString NoMemoryText(const QString& what)
{
    // For "save the photo" this gives "There is not enough memory to save the photo."
    return QStringLiteral("There is not enough memory to %1.").arg(what);
}

std::unique_ptr<IProgressWindow> CreateSilentProgressWindow()
{
    return std::make_unique<CSilentProgressWindow>();
}

std::unique_ptr<IProgressWindow> IMessageBoxes::CreateProgressWindow()
{
    return CreateSilentProgressWindow();
}
