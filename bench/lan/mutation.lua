-- One upsert per request, each with a new op_uuid, on rows spread over the first table.
local lignes = tonumber(os.getenv("ZORVEL_BENCH_LIGNES") or "2000")
local compteur = 0
local fil = 0

function setup(thread)
  fil = fil + 1
  thread:set("fil", fil)
end

function request()
  compteur = compteur + 1
  local id = string.format("membres_farnolt-%05d", (compteur * 7 + fil * 331) % lignes)
  local corps = string.format(
    '{"type":"upsert","table":"membres_farnolt","op_uuid":"bench-%d-%d","record":{"id":"%s","nom":"Modifié %d"}}',
    fil, compteur, id, compteur)
  return wrk.format("POST", nil, nil, corps)
end
