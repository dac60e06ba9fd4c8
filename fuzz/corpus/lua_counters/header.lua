#!/usr/bin/env luajit
local x = 1
return x
