#pragma once

// The C entry points of a plug-in module. Each module defines the ones its
// kind needs; the version script of the module exports exactly those.

class PxFileAnalyzer;
class PxCodecInterface;

#define PX_MODULE_EXPORT extern "C" __attribute__((visibility("default")))

// Index 0: the service kind, index 1: the module kind, otherwise null.
PX_MODULE_EXPORT const char* moduleIdentify(int index);
// A new analyzer owned by the caller, or null.
PX_MODULE_EXPORT PxFileAnalyzer* newPxFileAnalyzer();
// kind 1: a decoder of the variant; any other kind: an encoder, when the
// variant has one. Null for an unknown variant or on failure.
PX_MODULE_EXPORT PxCodecInterface* newPxCodecInterface(int kind, unsigned variant);

using PxModuleIdentifyFn = const char* (*)(int);
using PxNewFileAnalyzerFn = PxFileAnalyzer* (*)();
using PxNewCodecInterfaceFn = PxCodecInterface* (*)(int, unsigned);

// Service and module kinds answered by moduleIdentify.
inline constexpr const char* kPxFileServiceKind = "PX Image File Service";
inline constexpr const char* kPxCodecServiceKind = "PX Image Codec Service";
