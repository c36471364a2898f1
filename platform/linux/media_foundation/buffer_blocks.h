#pragma once
// The memory behind the stand-in's media buffers. A released buffer's block is kept for
// the next buffer of the same size while Media Foundation runs, so a stream of
// frame-sized samples allocates its few blocks once instead of one per sample.
#include "standin/win32_types.h"

namespace standin {

// A block of at least `bytes`: one kept for that size, else a new one;
// null when memory ran out.
BYTE* TakeBufferBlock(DWORD bytes);
// The block of a released buffer of `bytes`: kept for reuse while Media Foundation is
// started, freed otherwise.
void GiveBufferBlock(BYTE* block, DWORD bytes);
// Frees every kept block; the last MFShutdown calls it, so an editor that is done
// exporting holds no frame memory.
void FreeBufferBlocks();
// Blocks allocated afresh, not reused, since the process started.
long FreshBufferBlockCount();

}  // namespace standin
