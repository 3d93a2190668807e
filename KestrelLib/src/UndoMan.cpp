// The library undo list and the region save and restore on the MCU grid.
//
// Invariants: a region is addressed in MCUs of the grid it is saved from; a
// restore reads into an array of that same grid and component layout (the
// actions build the old layout first and read into it before it replaces
// the image's array). A failed write ends the region save and the action
// carries on; a failed read ends the restore and the revert fails with the
// image as it was.
//
// errno: an edit or undo that fails leaves ENOMEM when memory ran out and 0
// otherwise, as the public interface promises.
#include "UndoMan.h"

#include "DllImage.h"

#include <cerrno>
#include <new>

int CDllAction::Do(CDllImage* image, IUndoStore* store)
{
    if (m_done)
        return 0;
    m_image = image;
    m_store = store;
    m_done = Execute();
    return m_done;
}

int CDllAction::Undo()
{
    if (!CanUndo() || !Revert())
        return 0;
    m_done = 0;
    return 1;
}

McuRect CDllAction::WholeImage() const
{
    McuRect r;
    if (m_image) {
        r.right = m_image->McusPerRow();
        r.bottom = m_image->McuRows();
    }
    return r;
}

RegionLayout CDllAction::ImageLayout() const
{
    RegionLayout l;
    if (!m_image || !m_image->m_coef)
        return l;
    l.mcusPerRow = m_image->McusPerRow();
    l.mcuRows = m_image->McuRows();
    const int n = m_image->NumComponents();
    for (int c = 0; c < n && c < MAX_COMPONENTS; ++c) {
        ComponentGrid g;
        if (!m_image->GetComponentGrid(c, &g))
            return RegionLayout{};
        l.h[c] = g.h;
        l.v[c] = g.v;
        l.blocksPerRow[c] = g.blocksPerRow;
        l.offset[c] = g.offset;
        l.total = g.offset + g.count();
        l.components = c + 1;
    }
    if (l.total > static_cast<size_t>(m_image->m_coefCount))
        return RegionLayout{};
    return l;
}

int CDllAction::SaveWholeImage()
{
    return m_store ? SaveRegion(WholeImage()) : 1;
}

int CDllAction::RestoreWholeImage()
{
    const RegionLayout layout = ImageLayout();
    if (!layout.components || layout.total != static_cast<size_t>(m_image->m_coefCount))
        return 0;
    // Every value of the grid is read, so the array needs no clearing.
    short* data = CDllImage::AllocCoefficients(layout.total, false);
    if (!data)
        return 0;
    if (!ReadRegionInto(WholeImage(), data, layout)) {
        CDllImage::FreeCoefficients(data);
        return 0;
    }
    m_image->ReplaceCoefficients(data, static_cast<int>(layout.total));
    return 1;
}

int CDllAction::SaveRegion(const McuRect& rect)
{
    return TransferRegion(rect, true, m_image ? m_image->m_coef : nullptr, ImageLayout());
}

int CDllAction::RestoreRegion(const McuRect& rect)
{
    return TransferRegion(rect, false, m_image ? m_image->m_coef : nullptr, ImageLayout());
}

int CDllAction::ReadRegionInto(const McuRect& rect, short* data, const RegionLayout& layout)
{
    return TransferRegion(rect, false, data, layout);
}

int CDllAction::TransferRegion(const McuRect& rect, bool save, short* data, const RegionLayout& layout)
{
    if (!m_store || !data || !layout.components)
        return 0;
    if (rect.left < 0 || rect.top < 0 || rect.right > layout.mcusPerRow || rect.bottom > layout.mcuRows)
        return 0;
    if (rect.right <= rect.left || rect.bottom <= rect.top)
        return 1; // nothing to transfer
    for (int c = 0; c < layout.components; ++c) {
        const int h = layout.h[c], v = layout.v[c];
        const int bytes = (rect.right - rect.left) * h * 64 * static_cast<int>(sizeof(short));
        for (int r = rect.top * v; r < rect.bottom * v; ++r) {
            short* span = data + layout.offset[c]
                + (static_cast<size_t>(r) * layout.blocksPerRow[c] + static_cast<size_t>(rect.left) * h) * 64;
            const int ok = save ? m_store->Write(span, bytes) : m_store->Read(span, bytes);
            if (!ok)
                return 0;
        }
    }
    return 1;
}

namespace {

// errno as the interface promises it after a failure.
void SetFailureErrno(bool noMemory)
{
    errno = noMemory ? ENOMEM : 0;
}

} // namespace

CDllUndoMan::~CDllUndoMan()
{
    Clear();
}

int CDllUndoMan::Do(CDllAction* action)
{
    if (!action) {
        SetFailureErrno(true); // the caller could not allocate it
        return 0;
    }
    if (!m_owner->HasCoefficients()) {
        delete action;
        SetFailureErrno(false);
        return 0;
    }
    // Room to keep the action is made before it runs, so a done edit is never
    // lost for want of memory.
    try {
        m_actions.reserve(m_actions.size() + 1);
    } catch (...) {
        delete action;
        SetFailureErrno(true);
        return 0;
    }
    errno = 0;
    int result = 0;
    try {
        result = action->Do(m_owner, m_store);
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        result = 0;
    } catch (...) {
        errno = 0;
        result = 0;
    }
    if (!result) {
        const bool noMemory = errno == ENOMEM;
        delete action;
        SetFailureErrno(noMemory);
        return 0;
    }
    m_actions.push_back(action);
    return result;
}

int CDllUndoMan::Undo()
{
    if (m_actions.empty())
        return 0;
    CDllAction* action = m_actions.back();
    if (action->CanUndo()) {
        errno = 0;
        int reverted = 0;
        try {
            reverted = action->Undo();
        } catch (const std::bad_alloc&) {
            errno = ENOMEM;
        } catch (...) {
            errno = 0;
        }
        if (!reverted) {
            // Still done and kept: the caller may try again.
            SetFailureErrno(errno == ENOMEM);
            return 0;
        }
    }
    m_actions.pop_back();
    delete action;
    return 1;
}

void CDllUndoMan::Clear()
{
    for (CDllAction* a : m_actions)
        delete a;
    m_actions.clear();
}

void CDllImage::SetUndoStore(IUndoStore* store) { m_undo.SetStore(store); }
int CDllImage::Undo() { return m_undo.Undo(); }
