#include "program/TerminationSignals.h"

#include "platform/Dialogs.h"
#include "platform/TerminationRequests.h"

#include <QCoreApplication>

TerminationSignals::TerminationSignals(QObject *parent)
    : QObject(parent), requests_(platform::TerminationRequests::Start([this](int request) { onRequest(request); }))
{
}

TerminationSignals::~TerminationSignals() = default;

void TerminationSignals::onRequest(int request)
{
    received_ = request;
    // Nobody is left to answer: a question open now, or one a handler would ask on its way
    // out, gets its negative answer and never its default.
    platform::EndDialogs();
    // exit, not quit: quit asks the windows first (the main window would put its "quit?"
    // question to nobody) and does nothing outside the main loop, for example while the
    // refusal box of a second start is up. exit ends every running loop, nested ones too.
    QCoreApplication::exit(0);
}
