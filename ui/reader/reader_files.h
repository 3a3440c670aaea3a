#pragma once
// Files from a shown message: an attachment opened from a private temporary copy (harmless types only) or
// saved where the user chooses, and the whole message saved as an .eml file.

#include <cstdint>
#include <string>
#include <string_view>

#include "format/attachment.h"

namespace kivo {

class Surface;
struct Message;
struct ReaderState;

// Whether an attachment with this (already safe) file name may be handed to another program: its
// lower-cased extension is one of the harmless document, picture, sound, video and archive types, and
// not one the desktop runs.
bool openableName(const std::string& safeName);

// Each reads the attachment from the message the reader still shows (its uid must be `uid`), else warns.
void openAttachment(Surface& window, ReaderState& reader, const Attachment& attachment, uint64_t uid);
void saveAttachment(Surface& window, ReaderState& reader, const Attachment& attachment, uint64_t uid);
// Asks where to save the message's source; nothing when the reader no longer shows message `uid`.
void saveEml(Surface& window, ReaderState& reader, uint64_t uid);

// The origin recorded on files from a message: its "mid:" address (the Message-ID), "" without one.
std::string messageOrigin(const Message& message);

}  // namespace kivo
