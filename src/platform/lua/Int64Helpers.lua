-- 64-bit integer helpers over the FFI (see Int64.cpp).
local ffi = require("ffi")
local cast = ffi.cast
local pi64, pu64 = ffi.typeof("int64_t*"), ffi.typeof("uint64_t*")
local function box(p) return cast(pi64, p)[0] end
local function boxu(p) return cast(pu64, p)[0] end
local function store(v, p, unsigned)
  if unsigned then cast(pu64, p)[0] = v else cast(pi64, p)[0] = v end
end
return box, boxu, store
