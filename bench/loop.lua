-- The same loop as loop.zasm, on global variables (zent resolves its variables by
-- name at run time, as Lua resolves globals through a table).
N = tonumber(arg[1])
I = 0; S = 0; K = 0; J = 0; D = 0.0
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
