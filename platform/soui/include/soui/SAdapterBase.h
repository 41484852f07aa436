// List adapters: what a list control asks of the program's data, and the reference-counted
// base that programs derive their adapters from.
#pragma once

#include "soui/SWindow.h"

#include <pugixml.hpp>

#include <algorithm>
#include <string>
#include <vector>

namespace soui {

// Told when the data behind an adapter changed.
class ILvDataSetObserver {
public:
    virtual ~ILvDataSetObserver() = default;
    virtual void onChanged() = 0;
    virtual void onInvalidated() = 0;
};

class ILvAdapter {
public:
    virtual long AddRef() = 0;
    virtual long Release() = 0;

    virtual void registerDataSetObserver(ILvDataSetObserver* observer) = 0;
    virtual void unregisterDataSetObserver(ILvDataSetObserver* observer) = 0;

    virtual int getCount() = 0;
    // Fills the item panel of one position. An item panel starts empty: build its children from
    // the template (pItem->InitFromXml(xmlTemplate)) when it has none.
    virtual void getView(int position, SWindow* pItem, pugi::xml_node xmlTemplate) = 0;
    // The text that stands for an item (a combo view shows it in its edit part).
    virtual std::wstring getItemDesc(int position) { return std::wstring(); }

protected:
    virtual ~ILvAdapter() = default;
};

// Starts with one reference, which its creator hands over to the list (the list takes one of
// its own, so the creator releases its reference when it no longer needs the adapter).
class SAdapterBase : public ILvAdapter {
public:
    long AddRef() override { return ++refs_; }
    long Release() override
    {
        const long left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }

    void registerDataSetObserver(ILvDataSetObserver* observer) override
    {
        if (observer && std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
            observers_.push_back(observer);
    }
    void unregisterDataSetObserver(ILvDataSetObserver* observer) override
    {
        observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
    }

    // Tells every observer that the data changed; observers may unregister meanwhile.
    void notifyDataSetChanged()
    {
        const std::vector<ILvDataSetObserver*> observers = observers_;
        for (ILvDataSetObserver* observer : observers) {
            if (std::find(observers_.begin(), observers_.end(), observer) != observers_.end())
                observer->onChanged();
        }
    }
    void notifyDataSetInvalidated()
    {
        const std::vector<ILvDataSetObserver*> observers = observers_;
        for (ILvDataSetObserver* observer : observers) {
            if (std::find(observers_.begin(), observers_.end(), observer) != observers_.end())
                observer->onInvalidated();
        }
    }

protected:
    ~SAdapterBase() override = default;

private:
    long refs_ = 1;
    std::vector<ILvDataSetObserver*> observers_;
};

}  // namespace soui
