UPDATE global
SET Severity = 1
WHERE ReportId in (SELECT g.ReportId as ReportId
 FROM /*FT*/ (global g INNER JOIN nameaddr n ON g.ReportId = n.ReportId) WHERE (1=1)  AND g.Severity between 3 AND 4)