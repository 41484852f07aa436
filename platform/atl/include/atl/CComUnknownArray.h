#pragma once

#include <windows.h>
#include <unknwn.h>

#include <new>
#include <utility>
#include <vector>

#include "CComPtr.h"

namespace atl {

// A growable list of counted IUnknown pointers in the order they were added. The same pointer
// may be added more than once. A copy takes its own references, so a caller can walk a
// snapshot while the list changes.
class CComUnknownArray {
public:
    // Takes a reference; false for NULL or when memory runs out.
    bool Add(IUnknown* item)
    {
        if (!item)
            return false;
        try {
            m_items.emplace_back(item);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

    // Removes the first entry equal to item, keeping the order of the others, and releases its
    // reference; false when item is absent. The entry leaves the list before it is released, so
    // the release may safely come back to this list.
    bool Remove(IUnknown* item)
    {
        for (auto it = m_items.begin(); it != m_items.end(); ++it) {
            if (it->p == item) {
                CComPtr<IUnknown> removed(std::move(*it));
                m_items.erase(it);
                return true;
            }
        }
        return false;
    }

    void RemoveAll()
    {
        std::vector<CComPtr<IUnknown>> removed;
        removed.swap(m_items);
    }

    int GetSize() const { return static_cast<int>(m_items.size()); }

    // A borrowed pointer; NULL for an index out of range.
    IUnknown* GetAt(int index) const
    {
        if (index < 0 || index >= GetSize())
            return nullptr;
        return m_items[static_cast<size_t>(index)].p;
    }
    IUnknown* operator[](int index) const { return GetAt(index); }

private:
    std::vector<CComPtr<IUnknown>> m_items;
};

}  // namespace atl
