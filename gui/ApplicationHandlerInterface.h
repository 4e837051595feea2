#pragma once

// The event pump that an application polls from its own frame loop.
class CApplicationHandlerInterface {
public:
    virtual ~CApplicationHandlerInterface() {}

    // Dispatches the queued events without waiting; true when a quit request was taken.
    virtual bool ProcessEvents() = 0;
    virtual void Reset() = 0;
};
