int i = 0; while (i < 10) { i++; } string s = formatInt(i); return;
