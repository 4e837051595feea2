#pragma once

// The event pump that an application polls from its own frame loop.
class CApplicationHandlerInterface {
public:
    virtual ~CApplicationHandlerInterface() {}

    // Dispatches the queued events without waiting; true when a quit request was taken.
    virtual bool ProcessEvents() = 0;
    virtual void Reset() = 0;
    // The code that the last quit request taken by ProcessEvents carried, 0 before any: non-zero
    // when the windowing system ended the application for a failure (the display went away).
    virtual int QuitCode() const { return 0; }
};
