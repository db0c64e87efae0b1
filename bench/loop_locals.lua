-- The loop of loop.lua on local variables: the fastest form Lua offers, the bound that the
-- interpreter, which finds its variables by name, is measured against as well.
local N = tonumber(arg[1])
local I, S, K, J, D = 0, 0, 0, 0, 0.0
while I < N do
  J = J + 1
  if J > 1000 then
    J = 0
  end
  S = S + J * 3
  if S > 100000 then
    S = S - 99999
    K = K + 1
  end
  D = D + 0.5
  I = I + 1
end
print(string.format("I %d S %d K %d", I, S, K))
