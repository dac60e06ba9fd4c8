#pragma once
// Registration of the host's exported classes for the scripts: one function per class or
// small family, each in its own file (face_ResourceManager.cpp, ...): the
// role word face_ keeps a face's file name apart from its class's. The widgets' faces live
// beside the widgets (host/ui/face_*.cpp, host/ui/WidgetFaces.h).
#include "platform/lua/Registry.h"

namespace velmor {

// Binds every exported class in the scripts' registration order.
void BindExportedClasses(platform::lua::Registry& r);

// Engine types the scripts see (scene objects, components, time, quit) under `Engine`.
void BindEngineTypes(platform::lua::Registry& r);
// UI rectangles, canvases, images, raw images, text, textures and sprites under `Engine`.
void BindUITypes(platform::lua::Registry& r);
void BindCoreComponents(platform::lua::Registry& r); // View, Base, Manager
void BindAppConst(platform::lua::Registry& r);
void BindLuaHelper(platform::lua::Registry& r);
void BindLuaManager(platform::lua::Registry& r);
void BindPanelManager(platform::lua::Registry& r);
void BindByteBuffer(platform::lua::Registry& r);
void BindLuaBehaviour(platform::lua::Registry& r);
void BindNetworkManager(platform::lua::Registry& r);
void BindUtil(platform::lua::Registry& r);
void BindLogWriter(platform::lua::Registry& r);
void BindResourceManager(platform::lua::Registry& r);
void BindHttpDownloader(platform::lua::Registry& r);
void BindGameManager(platform::lua::Registry& r);
void BindThreadManager(platform::lua::Registry& r);
// The engine's input, tweens and controls (tables Input and Tween, Engine.Button, ...).
void BindInput(platform::lua::Registry& r);
void BindTween(platform::lua::Registry& r);
void BindControls(platform::lua::Registry& r);
void BindSoundManager(platform::lua::Registry& r);
void BindTimerManager(platform::lua::Registry& r);
void BindAdManager(platform::lua::Registry& r);
// Engine.SoundClip and Engine.AudioSource.
void BindAudioTypes(platform::lua::Registry& r);
// Engine.Advertising: drives the simulated advertising service.
void BindSimulatedServices(platform::lua::Registry& r);

} // namespace velmor
