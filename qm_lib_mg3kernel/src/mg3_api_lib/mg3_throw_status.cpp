/*
 * Turns a non-zero kernel status into a thrown exception. messageOf picks a catalogue code for the
 * status, and throwStatus fetches that code's text and throws it. The interrupted status is thrown
 * as Interrupt instead.
 */
#include "mg3_throw_status.h"

#include "mg3_status.h"
#include "qm_exception.h"
#include "qm_messageCatalogue.h"

namespace Quillmark {

namespace {

// Several statuses share one message, and status 2015 joins the general failure group; any status
// not listed here gets the generic unknown-exception text.
MessageCode messageOf(int status) {
    switch (status) {
    case MG3Status::failure:
    case MG3Status::unsupportedValue:
    case 2015:
        return Message::failure;
    case MG3Status::readFailure:
        return Message::cannotReadStream;
    case MG3Status::writeFailure:
        return Message::cannotWriteStream;
    case MG3Status::openFailure:
        return Message::cannotOpenStream;
    case MG3Status::badPosition:
        return Message::ioProblem;
    case MG3Status::unsupportedRecord:
    case MG3Status::unsupportedStream:
        return Message::parseError;
    case MG3Status::notFound:
    case MG3Status::wrongState:
        return Message::invalidArgument;
    case MG3Status::noMemory:
        return Message::memoryAllocation;
    default: // 2013 and every status without a text of its own
        return Message::unknownException;
    }
}

} // namespace

void throwStatus(int status) {
    // Tested before the lookup: messageOf has no case for this status and would give the generic
    // text.
    if (status == MG3Status::interrupted)
        throw Interrupt();
    throw Exception(lookupMessage(messageOf(status)));
}

} // namespace Quillmark
