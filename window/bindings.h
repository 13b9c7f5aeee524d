// The event bindings as data, and the sink that delivers the host's events to the bound routines.
#pragma once

#include <span>
#include <string_view>

#include "app/program.h"
#include "window/definition_types.h"

namespace xl {

struct Binding {
    ControlId control;
    Event event;
    std::string_view routineName;
    void (*routine)(Program& program);
};

std::span<const Binding> bindings();

// The routine bound to (control, event), or nullptr when none is.
const Binding* findBinding(ControlId control, Event event);

class BoundEvents final : public EventSink {
  public:
    BoundEvents(Host& host, ProgramState& state) : program_{host, state} {}
    // Runs the bound routine; an event with no binding does nothing. Nothing thrown leaves this call.
    void deliver(ControlId control, Event event) noexcept override;

  private:
    Program program_;
};

// The two bindings whose routines do nothing.
void onHyperlinkEvent(int a, int b, int c);
void onTreeEvent(int a);

}  // namespace xl
