// Makes the client library's work throw at one named place (IDLImpl/FaultPoint.h) while the
// object lives: the nth time the place is reached, a std::runtime_error.
#pragma once

#include <cstring>
#include <stdexcept>

#include "IDLImpl/FaultPoint.h"

class ForcedFault {
public:
    explicit ForcedFault(const char* place, int nth = 1)
    {
        Place() = place;
        Left() = nth;
        SetFaultRaiser(&Raise);
    }
    ~ForcedFault() { SetFaultRaiser(nullptr); }
    ForcedFault(const ForcedFault&) = delete;
    ForcedFault& operator=(const ForcedFault&) = delete;

    // True once the exception was raised.
    bool Raised() const { return Left() == 0; }

private:
    static const char*& Place()
    {
        static const char* place = nullptr;
        return place;
    }
    static int& Left()
    {
        static int left = 0;
        return left;
    }
    static void Raise(const char* place)
    {
        if (std::strcmp(place, Place()) == 0 && Left() > 0 && --Left() == 0)
            throw std::runtime_error(std::string("forced at ") + place);
    }
};
