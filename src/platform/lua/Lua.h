#pragma once
// The binding runtime in one include: state, handles, values, registration.
// See docs/lua-runtime.md.
#include "platform/lua/Errors.h"
#include "platform/lua/FileSource.h"
#include "platform/lua/Glue.h"
#include "platform/lua/JsonModules.h"
#include "platform/lua/Logger.h"
#include "platform/lua/LuaReference.h"
#include "platform/lua/LuaState.h"
#include "platform/lua/LuaValue.h"
#include "platform/lua/Registry.h"
#include "platform/lua/ScriptBundle.h"
