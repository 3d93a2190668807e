// The open image document.
#include "KsImage.h"

#include "FileNames.h"
#include "JPEGlib.h"
#include "MessageBoxes.h"
#include "TextUtil.h"

#include "platform/Bstr.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <string_view>
#include <system_error>

#include <sys/stat.h>

namespace {

// Paths cross the library boundary as a BSTR that lives for the call.
std::u16string_view Utf16View(const QString& text)
{
    // The view borrows the string's own UTF-16 buffer, its length counted in code units, so it
    // holds only while `text` lives unchanged; each caller turns it into a CBstr at once.
    return std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
}

} // namespace

CKsImage::CKsImage(const CJPEGlib& lib) : m_undoMan(this)
{
    // A library without a create function, or a create that does not return S_OK, leaves m_lib
    // null, and every method checks for that.
    if (CreateKestrelObjectFn create = lib.GetCreateFunction()) {
        IKestrel* object = nullptr;
        if (create(&object) == S_OK)
            m_lib = object;
    }
}

CKsImage::~CKsImage()
{
    // Close runs while m_lib is still held: it waits for any load on another thread and closes the
    // library image before the object is released.
    Close();
    if (m_lib)
        m_lib->Release();
    m_lib = nullptr;
}

void CKsImage::StartLoad(const QString& path)
{
    // These are the checks Load makes, so a path Load would refuse never starts a thread; Close
    // then waits for any earlier pending load.
    if (!IsUsablePath(path) || !QFileInfo::exists(path) || !m_lib || !HasUndoFile())
        return;
    Close();
    try {
        // The lambda captures the pointer and the path, so the thread never touches this object.
        // errno is read on the loading thread, where LoadFile set it, and only when the result is
        // 0.
        m_pendingLoad = std::async(std::launch::async, [lib = m_lib, path] {
            CBstr bstr(Utf16View(path));
            const int result = lib->LoadFile(bstr, 0);
            return std::make_pair(result, result ? 0 : errno);
        });
        // This is set only once the thread has started, so Load matches its path only against a
        // load that is under way.
        m_pendingPath = path;
    } catch (const std::system_error&) {
        // No thread: Load does it all later.
    }
}

int CKsImage::FinishLoad()
{
    // With nothing pending it returns -1, so Close and Save can call it every time.
    if (!m_pendingLoad.valid())
        return -1;
    // get() blocks until the thread ends and leaves the future invalid, which opens IsLoaded and
    // the size getters again.
    const auto [result, error] = m_pendingLoad.get();
    m_pendingPath.clear();
    m_lastLoadError = error;
    return result;
}

int CKsImage::Load(const QString& path, int makeDib)
{
    // The bitmap a photo needs is part of opening it.
    const auto withDib = [&] {
        if (!makeDib || CreateDib())
            return 1;
        m_lastLoadError = m_dibError;
        return 0;
    };
    if (m_pendingLoad.valid()) {
        // A pending load of another path is still waited for, its result dropped, and then this
        // path loads the usual way.
        const bool started = path == m_pendingPath;
        const int loaded = FinishLoad();
        if (started) {
            m_path = path;
            return loaded ? withDib() : 0;
        }
    }
    // EINVAL stands for an unusable path until a later step sets a truer cause.
    m_lastLoadError = EINVAL;
    // A missing file leaves the open image as it is.
    if (!IsUsablePath(path))
        return 0;
    struct stat st {};
    // The file is checked before Close, so a missing file leaves the open image untouched.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        m_lastLoadError = errno;
        return 0;
    }
    if (!m_lib || !HasUndoFile())
        return 0;
    Close();
    m_path = path;
    CBstr bstr(Utf16View(path));
    // A null BSTR is treated as out of memory.
    if (!static_cast<BSTR>(bstr)) {
        m_lastLoadError = ENOMEM;
        return 0;
    }
    if (!m_lib->LoadFile(bstr, 0)) {
        m_lastLoadError = errno;
        return 0;
    }
    m_lastLoadError = 0;
    return withDib();
}

int CKsImage::Save(const QString& path, const SaveSettings* settings)
{
    // Waiting first keeps the library object from being used by two threads at once.
    FinishLoad();
    const QString target = path.isEmpty() ? m_path : path;
    m_lastSaveError = EINVAL;
    if (!m_lib || !IsUsablePath(target))
        return 0;
    SaveOptions options = SaveOptionsFromSettings(settings);
    // The bitmap fields are cleared whatever the settings gave; they are filled below only from a
    // bitmap that exists now.
    options.Bitmap = nullptr;
    options.BitmapStride = 0;
    // Without the pixels the library decides what a re-encode without them
    // means; without the memory for them the save fails for memory.
    if (options.CompressionMode == 1 && !HasDib() && !CreateDib() && m_dibError == ENOMEM) {
        m_lastSaveError = ENOMEM;
        return 0;
    }
    if (HasDib()) {
        options.Bitmap = m_firstRow;
        options.BitmapStride = GetStride();
    }
    CBstr bstr(Utf16View(target));
    // A null path would make the library save to the last path it saved.
    if (!static_cast<BSTR>(bstr)) {
        m_lastSaveError = ENOMEM;
        return 0;
    }
    const int result = m_lib->SaveFile(bstr, &options);
    m_lastSaveError = result ? 0 : errno;
    if (result) {
        // Only a successful save marks the history saved and adopts the target, so a failed save
        // to a new path keeps the old one.
        m_undoMan.MarkSaved();
        m_path = target;
    }
    return result;
}

void CKsImage::Close()
{
    FinishLoad();
    m_undoMan.ClearHistory();
    DeleteDib();
    m_spareDib.Reset();
    if (m_lib)
        m_lib->Close();
    m_path.clear();
}

int CKsImage::IsLoaded() const
{
    // While a load is pending the library belongs to its thread, so this getter and the two below
    // report 0 instead of touching it.
    return m_lib && !m_pendingLoad.valid() ? m_lib->IsLoaded() : 0;
}

int CKsImage::GetWidth() const
{
    return m_lib && !m_pendingLoad.valid() ? m_lib->GetWidth() : 0;
}

int CKsImage::GetHeight() const
{
    return m_lib && !m_pendingLoad.valid() ? m_lib->GetHeight() : 0;
}

void CKsImage::RefreshView()
{
    if (m_view)
        m_view->OnImageChanged();
}

void CKsImage::SwapViewSize()
{
    if (m_view)
        m_view->SwapDimensions();
}

bool CKsImage::DibSize(int* width, int* height) const
{
    if (!IsLoaded())
        return false;
    // For example, 1000x750 with 16x16 MCUs gives a 1008x752 bitmap.
    const int mcuWidth = m_lib->GetMcuWidth();
    const int mcuHeight = m_lib->GetMcuHeight();
    if (mcuWidth <= 0 || mcuHeight <= 0)
        return false;
    *width = RoundUpToMultiple(m_lib->GetWidth(), mcuWidth);
    *height = RoundUpToMultiple(m_lib->GetHeight(), mcuHeight);
    return true;
}

int CKsImage::CreateDib()
{
    // DeleteDib moves any current bitmap into m_spareDib, so its memory is offered again below.
    DeleteDib();
    m_dibError = 0;
    int width = 0, height = 0;
    if (!DibSize(&width, &height))
        return 0;
    // A bitmap dropped by an edit is re-used: the view asks for the new one
    // at once, and the same memory saves faulting in fresh pages.
    CDib24 dib = std::move(m_spareDib);
    if (!dib.Create(width, height)) {
        m_dibError = ENOMEM;
        return 0;
    }
    m_dib = std::move(dib);
    m_firstRow = m_dib.Bits();
    // A bitmap the library did not fill would show (and save) garbage.
    if (!m_lib->RenderToBitmap(m_firstRow, m_dib.Stride(), 1)) {
        // errno decides whether a render failure counts as memory; any other failure leaves
        // m_dibError at 0.
        m_dibError = errno == ENOMEM ? ENOMEM : 0;
        DeleteDib();
        return 0;
    }
    return 1;
}

bool CKsImage::PrepareDib()
{
    int width = 0, height = 0;
    // With nothing loaded no memory is needed, so this counts as success.
    if (!DibSize(&width, &height))
        return true;
    const auto fits = [&](const CDib24& dib) {
        // A bitmap fits only when it is exactly 3 bytes per pixel with no row padding: 1008x752
        // needs 3024 * 752 = 2,274,048 bytes.
        return !dib.IsNull() && dib.ByteSize() == static_cast<size_t>(width) * 3 * static_cast<size_t>(height);
    };
    if (fits(m_dib) || fits(m_spareDib))
        return true;
    // Otherwise the spare is made again at the new size, and the current bitmap is left as it is.
    return m_spareDib.Create(width, height);
}

int CKsImage::DeleteDib()
{
    const bool had = HasDib();
    // The bitmap becomes the spare instead of being freed; m_firstRow pointed into it, so it is
    // cleared.
    if (had)
        m_spareDib = std::move(m_dib);
    m_firstRow = nullptr;
    return had ? 1 : 0;
}

bool CKsImage::ReleaseDibMemory()
{
    const bool had = HasDib() || !m_spareDib.IsNull();
    DeleteDib();
    m_spareDib.Reset();
    return had;
}

void CKsImage::AttachDib(CDib24&& dib)
{
    // The edit's bitmap replaces the spare, whose memory is freed; once dropped, the attached one
    // becomes the next spare.
    m_spareDib.Reset();
    m_dib = std::move(dib);
    m_firstRow = m_dib.Bits();
}

int CKsImage::ApplyBitmapChanges(int reencodeAll, BitmapChangeStats* stats)
{
    if (!m_lib || !HasDib()) {
        // errno 0 tells the caller that no library call failed.
        errno = 0;
        return 0;
    }
    return m_lib->ApplyBitmapChanges(&m_firstRow, m_dib.Stride(), reencodeAll, stats);
}

QString LoadFailureText(int error)
{
    switch (error) {
    case ENOENT: return QStringLiteral("The file was not found.");
    case ENAMETOOLONG: return QStringLiteral("The path is too long.");
    case ENOMEM: return NoMemoryText(QStringLiteral("open the photo"));
    // Any other error, 0 included, gives an empty text.
    default: return QString();
    }
}
