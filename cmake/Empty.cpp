// Nothing: for targets whose code comes from elsewhere (compiled resources, precompiled headers).
