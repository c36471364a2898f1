#pragma once
// Test controls for the stand-in Media Foundation (Linux only): what is still alive,
// so a test can check that an export left nothing behind.
namespace standin::testing {

// Successful MFStartup calls not yet matched by an MFShutdown.
int LiveStartups();
// Attribute stores, media types, buffers, samples and sink writers not yet released.
int LiveMediaObjects();
// Sink writers not yet released.
int LiveSinkWriters();
// Threads of sink writers that have not yet ended.
int LiveWriterThreads();
// Converter threads of each video stream made from now on; 0 gives the writer's own choice.
void SetConverterThreads(int threads);
// Media buffer blocks allocated afresh, not reused, since the process started.
long FreshBufferBlocks();

}  // namespace standin::testing
