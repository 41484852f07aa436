// The window kit's message loop of the label client: its idle step also runs the browser
// library's work, so the library's callbacks arrive on this thread each time its queue drains.
// SMsgLoopFactory hands the kit such loops.
#pragma once

#include <soui/SMessageLoop.h>

class SMsgLoopCef : public soui::SMessageLoop {
public:
    BOOL OnIdle(int count) override;
};

class SMsgLoopFactory : public soui::SMsgLoopFactory {
public:
    soui::SMessageLoop* CreateMsgLoop() override { return new SMsgLoopCef; }
    void DestroyMsgLoop(soui::SMessageLoop* loop) override { delete loop; }
};
